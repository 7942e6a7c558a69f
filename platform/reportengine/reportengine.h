#pragma once
// kel::re, the report engine: layouts (resources), bands, pagination, page images, the band log.
//
// A report procedure opens its layout, sets control properties and values, prints bands and ends
// the report; the engine leaves one page image per page (a placeable metafile) in page order in
// the report's PageQueue (PrintPreviewQueue) and one band-log line per printed band. The previewer
// and the printer (platform/preview) and the PDF maker read those pages.
//
// The contract, in short (each header states its own in full):
//  layout.h     findLayout(module, label) / findWindow: the embedded layout, checked at first use;
//               any fault of the resource (missing module or label, bad JSON, unknown kind, font,
//               picture, paper or band) is a LayoutError naming the resource. Never a default.
//  report.h     Report: control properties by label (text, picture, hidden, font weight and
//               size, position), values by label or bound name, printBand (automatic page break
//               when the body is full; page-break bands), page header and footer on every page,
//               copies, collation, paper and orientation, endReport -> PageQueue. The
//               page-count mark "?PP?" stays in the pages until AssgnPgOfPg fills it.
//  bandlog.h    the band log: one JSON line per band, secrets masked, written when the report
//               closes to its own path or the process-wide one (--bandlog FILE).
//  progress.h   ProgressWindow: the reports' progress window (P1$PROGRESSWINDOW) through the UI
//               layer: thermometer, percentage text, Cancel, hidden when asked.
//  wmf_writer.h, wmf_reader.h, page_player.h: the page images themselves (writer, strict reader,
//               player onto cairo); replacePageCountMark fills "?PP?" in a finished page.
//  resources.h  the embedded layout texts by module.
// Errors are kel::Error or derived (LayoutError, WmfError, kel::rt::PictureError), with a message
// that names the resource, label, control or file. Nothing fails silently.
#include "platform/reportengine/bandlog.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/progress.h"
#include "platform/reportengine/report.h"
#include "platform/reportengine/resources.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/reportengine/wmf_writer.h"
