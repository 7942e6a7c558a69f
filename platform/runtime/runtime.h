#pragma once
// The runtime stand-in: what the system's code expects of the application runtime, on Linux.
//
//   values.h   BYTE, SHORT, LONG..., STRING(n) and CSTRING(n) with blank-padded comparison
//   decimal.h  DECIMAL(n,p): exact fixed point on 128-bit integers, overflow reported, never wrapped
//   bcd.h      packed BCD encoding of decimals for records laid out in bytes
//   dates.h    day numbers (day 4 = 1 January 1801) and clock numbers (hundredths + 1)
//   picture.h  display pictures (@n-14, @D2, @T3, @s40, @P###-##-####P): format and read back
//   ini.h      settings files, sections and keys case-insensitive, saved atomically
//   queue.h    in-memory record lists with 1-based positions, sorts and keyed gets
//   expr.h     the expression language of view filters and orders: parser and syntax tree
//   bind.h     bind scopes and the evaluator over bound values
//   window.h   headless modal windows, their controls, events and a deterministic timer
//   halt.h     Halt: stops the run with a message and a non-zero exit status
//   error.h    kel::Error, the one error type of the platform layer
//   workers.h  independent steps of a loop run on a few threads, the first failure kept
#include "platform/runtime/bcd.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/expr.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/values.h"
#include "platform/runtime/window.h"
#include "platform/runtime/workers.h"
