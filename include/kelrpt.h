#pragma once
/* kelrpt.h: the reports library's exported entries and the job record that crosses them.
 *
 * A host loads libkelrpt.so (link it, or dlopen it and look the entries up by the names below,
 * colons included), then calls, in this order:
 *
 *     KELRPT:INIT(errors, settings)        once; either object may be null
 *     KELRPT:INITDLL(filer, product)       both required; a null one halts ("DaxRpt:InitDLL failed")
 *     KELRPT:DISPATCHER(code, tag, parms)  or RunExtReport(&job, note), as often as it likes
 *     KELRPT:OUTCOME(message, size)        after any call: whether it produced, failed or had nothing
 *     KELRPT:KILL()                        once, before unloading
 *
 * The entries return nothing, and no exception ever leaves one: a host in any language may call
 * them. What a report has to tell the user it shows in a message box through the UI. A failure -
 * a halt of the library, a platform failure such as an SQL error or a full disk, a report that is
 * not available in this build, input that does not fit - ends the call on the failure path: its
 * message is shown as a message box (prompt id "entry.failed"), GlobalResponse becomes
 * RequestCancelled (2), and the debug log gets "KelRpt:<entry> failed: <message>". A host reads
 * how the call ended with KELRPT:OUTCOME (below): produced, failed (also for the refusals the
 * library shows itself: an unknown request code, RPTWIZ, a session text that is not
 * "form,session", a number that is not a session number), or nothing to produce. A PDF or band
 * log that could not be written fails the call the same way: its message box ("entry.failed")
 * comes when the call returns, after the report has ended.
 *
 * The UI: a host installs its own (kel::ui::setCurrent) before KELRPT:INIT, or gets the
 * library's headless default, chosen and configured by the settings object given to KELRPT:INIT
 * (none: every key at its default):
 *
 *     [Interface]
 *     Answers=FILE      answer prompts from this JSON answers file (format in platform/ui/ui.h);
 *                       prompts it does not answer take their defaults. Default: none.
 *     Transcript=FILE   write every prompt and its answer to FILE (JSON lines, mode 0600).
 *     Terminal=1        ask on the terminal when standard input and standard error are
 *                       terminals; otherwise, and by default, headless.
 *     Kind=desktop      every prompt is a window (Qt 6 Widgets, platform/ui/desktop): a host
 *                       that runs its own QApplication has the windows on it (prompts from
 *                       another thread wait for its event loop); a host that runs none gets one
 *                       made on the thread of KELRPT:INIT, kept until the process ends. Without
 *                       a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) KELRPT:INIT
 *                       fails saying so and the headless default takes over. Kind=terminal is
 *                       Terminal=1, Kind=headless the default; any other Kind fails KELRPT:INIT.
 *
 * Headless, every prompt takes its default (the first button, the initial value) and writes one
 * line "KelRpt:Prompt <kind> <id> "<caption>": <text> -> <answer>" to the debug log (the file
 * the host named, else stderr), whatever GLO:ShowDebug says. KELRPT:KILL removes the default
 * again.
 *
 * The report job record TypeRptJobParms is packed, 325 bytes, little-endian, with every offset
 * fixed (asserted below). The fields ForceVoidBox, ForceCorrBox, IsPressureSeal, TagFilers,
 * LogID, CreditsNo and EFileReportType are never read or written by the library: a host may use
 * them and finds them unchanged after a call.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
namespace kel::dict {
class ErrorClass;
class IniClass;
class FilerClass;
class ProductClass;
}  // namespace kel::dict
typedef kel::dict::ErrorClass KelRptErrorClass;
typedef kel::dict::IniClass KelRptIniClass;
typedef kel::dict::FilerClass KelRptFilerClass;
typedef kel::dict::ProductClass KelRptProductClass;
#else
typedef struct KelRptErrorClass KelRptErrorClass;
typedef struct KelRptIniClass KelRptIniClass;
typedef struct KelRptFilerClass KelRptFilerClass;
typedef struct KelRptProductClass KelRptProductClass;
#endif

#pragma pack(push, 1)
/* Texts: STRING(n) fields are n characters padded with blanks; CSTRING(n) fields hold a
 * zero-terminated text of at most n - 1 characters. */
typedef struct TypeRptJobParms {
    uint8_t ReportMode;          /*   0 which forms: the ReportMode codes */
    uint8_t ReportOrder;         /*   1 0 ask, 24 name, 25 TIN, 26 account, 29 transactions */
    int32_t SessionID;           /*   2 the session or log of the session modes */
    uint8_t PreviewMode;         /*   6 0 print, 1 preview, other: ask */
    uint8_t ValidationMode;      /*   7 0 none, 1 all, 2 with findings, 3 with errors */
    uint8_t PrintCustomNotes;    /*   8 */
    uint8_t SkipNotesEntry;      /*   9 */
    uint8_t PrintTotalsOnly;     /*  10 */
    uint8_t FormType;            /*  11 the FormType codes */
    uint8_t UseExtended;         /*  12 0: the standard report, which exists for no form */
    uint8_t SvcBureau;           /*  13 */
    uint8_t GenMagTotals;        /*  14 */
    uint8_t IsCorrections;       /*  15 */
    uint8_t ForceVoidBox;        /*  16 the host's; untouched */
    uint8_t ForceCorrBox;        /*  17 the host's; untouched */
    uint8_t IsPressureSeal;      /*  18 the host's; untouched */
    uint8_t PrintTransactions;   /*  19 */
    uint8_t TagFilers;           /*  20 the host's; untouched */
    int32_t LogID;               /*  21 the host's; untouched */
    int32_t PrintBatchJob;       /*  25 */
    char FilterState[2];         /*  29 STRING(2) */
    char Barcode[30];            /*  31 STRING(30) */
    int32_t CreditsNo;           /*  61 the host's; untouched */
    uint8_t HideProgressDisplay; /*  65 */
    uint8_t SuppressNoRecsMsg;   /*  66 */
    uint8_t EFileReportType;     /*  67 the host's; untouched */
    char PDFFileName[256];       /*  68 CSTRING(256) */
    uint8_t OutputMode;          /* 324 0 interactive, 1 printed loop run, 2 PDF without preview */
} TypeRptJobParms;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TypeRptJobParms) == 325, "TypeRptJobParms is 325 bytes");
static_assert(offsetof(TypeRptJobParms, ReportMode) == 0);
static_assert(offsetof(TypeRptJobParms, ReportOrder) == 1);
static_assert(offsetof(TypeRptJobParms, SessionID) == 2);
static_assert(offsetof(TypeRptJobParms, PreviewMode) == 6);
static_assert(offsetof(TypeRptJobParms, ValidationMode) == 7);
static_assert(offsetof(TypeRptJobParms, PrintCustomNotes) == 8);
static_assert(offsetof(TypeRptJobParms, SkipNotesEntry) == 9);
static_assert(offsetof(TypeRptJobParms, PrintTotalsOnly) == 10);
static_assert(offsetof(TypeRptJobParms, FormType) == 11);
static_assert(offsetof(TypeRptJobParms, UseExtended) == 12);
static_assert(offsetof(TypeRptJobParms, SvcBureau) == 13);
static_assert(offsetof(TypeRptJobParms, GenMagTotals) == 14);
static_assert(offsetof(TypeRptJobParms, IsCorrections) == 15);
static_assert(offsetof(TypeRptJobParms, ForceVoidBox) == 16);
static_assert(offsetof(TypeRptJobParms, ForceCorrBox) == 17);
static_assert(offsetof(TypeRptJobParms, IsPressureSeal) == 18);
static_assert(offsetof(TypeRptJobParms, PrintTransactions) == 19);
static_assert(offsetof(TypeRptJobParms, TagFilers) == 20);
static_assert(offsetof(TypeRptJobParms, LogID) == 21);
static_assert(offsetof(TypeRptJobParms, PrintBatchJob) == 25);
static_assert(offsetof(TypeRptJobParms, FilterState) == 29);
static_assert(offsetof(TypeRptJobParms, Barcode) == 31);
static_assert(offsetof(TypeRptJobParms, CreditsNo) == 61);
static_assert(offsetof(TypeRptJobParms, HideProgressDisplay) == 65);
static_assert(offsetof(TypeRptJobParms, SuppressNoRecsMsg) == 66);
static_assert(offsetof(TypeRptJobParms, EFileReportType) == 67);
static_assert(offsetof(TypeRptJobParms, PDFFileName) == 68);
static_assert(offsetof(TypeRptJobParms, OutputMode) == 324);
#else
_Static_assert(sizeof(TypeRptJobParms) == 325, "TypeRptJobParms is 325 bytes");
_Static_assert(offsetof(TypeRptJobParms, OutputMode) == 324, "OutputMode is the last byte");
#endif

/* One row of the state quarterly detail report (218 bytes, packed). CSTRING fields are
 * zero-terminated within their size; STATE is two characters, blank-padded; the amounts are
 * packed decimals DECIMAL(13,2) of 7 bytes: sign nibble first (0x0 positive, 0xF negative),
 * then the digits, the last two of them the cents (12.34 is 00 00 00 00 00 12 34). */
#pragma pack(push, 1)
typedef struct TypeStateQTRQueue {
    int32_t FILERID;
    char EINTINSUBKEY[61];
    char FILERNAME[41];
    uint8_t FORMTYPE;
    char LRCPNAME[41];
    char FRCPNAME[41];
    char RCPTIN[11];
    char STATE[2];
    uint8_t TAXABLEWAGES[7];
    uint8_t TAXWITHHELD[7];
    uint8_t QNO;
    uint8_t RCPTINTYPE;
} TypeStateQTRQueue;
#pragma pack(pop)
/* The queue handed to StateQTRReport: `records` rows at `entries`. */
typedef struct KelRptStateQTRQueue {
    TypeStateQTRQueue* entries;
    int32_t records;
} KelRptStateQTRQueue;
#ifdef __cplusplus
static_assert(sizeof(TypeStateQTRQueue) == 218, "TypeStateQTRQueue is 218 bytes");
static_assert(offsetof(TypeStateQTRQueue, STATE) == 200);
static_assert(offsetof(TypeStateQTRQueue, TAXABLEWAGES) == 202);
static_assert(offsetof(TypeStateQTRQueue, RCPTINTYPE) == 217);
#else
_Static_assert(sizeof(TypeStateQTRQueue) == 218, "TypeStateQTRQueue is 218 bytes");
#endif

#if defined(__GNUC__)
#define KELRPT_EXPORT __attribute__((visibility("default")))
#else
#define KELRPT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up: adopts the host's error object (null keeps the library's own), hands it to the
 * dictionary's file managers and starts the two sibling libraries with both arguments as given.
 * Acts once per load; later calls change nothing. */
KELRPT_EXPORT void KELRPT_INIT(KelRptErrorClass* errors, KelRptIniClass* settings) __asm__("\"KELRPT:INIT\"");
/* Keeps the host's filer object for the reports. Both objects are required: a null one halts
 * the program with "DaxRpt:InitDLL failed". A later call replaces the filer object. */
KELRPT_EXPORT void KELRPT_INITDLL(KelRptFilerClass* filer, KelRptProductClass* product) __asm__("\"KELRPT:INITDLL\"");
/* Shut-down of the sibling libraries. Acts once per load. */
KELRPT_EXPORT void KELRPT_KILL(void) __asm__("\"KELRPT:KILL\"");
/* A report request by code ("MAGALL", "FORMBRWS", ... in any letter case) with its parameter
 * text. A non-blank callerTag clears the host's primary-thread flag after the request. Null
 * texts count as empty. */
KELRPT_EXPORT void KELRPT_DISPATCHER(const char* request, const char* callerTag, const char* parms)
    __asm__("\"KELRPT:DISPATCHER\"");
/* One report job. The record is read and written in place: what the router and the report
 * write into it is in the caller's record afterwards. note may be null (no note); otherwise its
 * text (at most 712 characters kept) becomes the custom note of the run. */
KELRPT_EXPORT void RunExtReport(TypeRptJobParms* job, const char* note) __asm__("RunExtReport");
/* The state quarterly detail report over the host's queue of rows, which the report sorts in
 * place (by STATE, EINTINSUBKEY, RCPTIN) and changes in no other way. detail 1 prints one line
 * per row; any other value the filer headers and totals only. A queue that is null, holds a
 * negative count, a row whose state is not two letters or whose text fields are not
 * zero-terminated within their size is refused with a message and prints nothing. */
KELRPT_EXPORT void StateQTRReport(KelRptStateQTRQueue* stateQtrQueue, uint8_t detail) __asm__("StateQTRReport");
/* The upload summary and instruction sheet of an upload session. One GLO:PassQueue entry is added
 * per upload log. reprint 0: written without preview as the PDF named after the upload file in the
 * PDF folder ("abc.zip" -> "ABC.PDF"; fromWizard 1: "CompleteWizABC.PDF", also printed); reprint 1:
 * previewed (askPreview 1) or printed, marked "- REPRINT -", no PDF. */
KELRPT_EXPORT void UploadSummaryRpt(int32_t sessionID, uint8_t askPreview, uint8_t reprint, uint8_t fromWizard)
    __asm__("UploadSummaryRpt");
/* The bulk TIN-matching confirmation sheet of an upload session; the same arguments and the same
 * PDF name. */
KELRPT_EXPORT void UploadBulkTinSummaryRpt(int32_t sessionID, uint8_t askPreview, uint8_t reprint,
                                           uint8_t fromWizard) __asm__("UploadBulkTinSummaryRpt");

/* How the last call of an entry above on this thread ended (a call of this entry changes
 * nothing):
 *   KELRPT_PRODUCED  it made output: a report previewed, printed or written as a PDF, an export
 *                    file written (also when other runs of the same request had no record);
 *   KELRPT_FAILED    a failure or refusal, which the user has been shown as a message;
 *   KELRPT_NOTHING   nothing to produce: no record matched, or the user cancelled.
 * message (null: not wanted) receives, zero-terminated and cut to at most size - 1 bytes (never
 * inside a UTF-8 character), the failure's text, or why nothing was produced when the library's
 * messages did not say it (a parameter text read as a session without logs), else "". */
#define KELRPT_PRODUCED 0
#define KELRPT_FAILED 1
#define KELRPT_NOTHING 3
KELRPT_EXPORT int32_t KELRPT_OUTCOME(char* message, size_t size) __asm__("\"KELRPT:OUTCOME\"");

/* ---------------------------------------------------------------------------------------------
 * The host program's entries: what the kelrpt program (host/) uses beyond the entries above, as
 * the application's main program gets it from the system around the library: the objects it
 * hands to KELRPT:INIT and KELRPT:INITDLL, the database and current filer of its session, the
 * prompts and logs of its run, the files it reads (job records, option records, rows; each read
 * up to 16 MiB, JSON at most 64 levels deep), and the tools it offers as commands. A host that
 * has objects of its own needs none of them.
 *
 * They do not touch KELRPT:OUTCOME and show nothing: each answers
 *   KELRPT_HOST_DONE    done;
 *   KELRPT_HOST_FAILED  failed (also a halt of the library): kelrpt_host_error gives the text
 *                       (kelrpt_selfcheck: "" when a check failed, which its line tells);
 *   KELRPT_HOST_USAGE   refused as a usage mistake of the caller: kelrpt_host_error says which.
 * No exception leaves one. Texts they produce go to the caller's writer, in pieces of any size;
 * a null writer drops them. They run on the host's main thread, as the entries above do.
 * ------------------------------------------------------------------------------------------- */
#define KELRPT_HOST_DONE 0
#define KELRPT_HOST_FAILED 1
#define KELRPT_HOST_USAGE 2
typedef void (*KelRptWriter)(void* user, const char* text, size_t size);

/* The text of the last failure or refusal of a host entry on this thread, zero-terminated and cut
 * as KELRPT:OUTCOME cuts; "" when the last one was done. */
KELRPT_EXPORT void kelrpt_host_error(char* message, size_t size);

/* The run's set-up, once, before KELRPT:INIT. Null texts are "not given".
 *   settings      the settings file: [Debug] LogFile= names the debug log's file, and what a
 *                 killed run left in [Preferences] DefaultPathPDF is removed; a file that is not
 *                 there or is not an INI text fails (naming it and the line);
 *   answers       prompts answered from this JSON answers file (platform/ui/ui.h's format),
 *                 unanswered ones take their default with a line on stderr;
 *   transcript    every prompt and its answer to this file, one JSON object a line (0600);
 *   bandLog       one JSON line per printed band of every report of the run (0600);
 *   headless      1: never prompt on a terminal and never start a viewer; without answers and
 *                 with 0, prompts are asked on the terminal when stdin and stderr are terminals;
 *   serverPassword the server database's password (registered as a secret at once);
 *   gui           1: every prompt is a window on the desktop (platform/ui/desktop), recorded in
 *                 the transcript when one is given; answers and headless are then not used.
 * What killed runs of this user left in the temporary folder is removed first. */
typedef struct KelRptHostOptions {
    const char* settings;
    const char* answers;
    const char* transcript;
    const char* bandLog;
    int32_t headless;
    const char* serverPassword;
    int32_t gui;
} KelRptHostOptions;
KELRPT_EXPORT int32_t kelrpt_host_start(const KelRptHostOptions* options);

/* 1 when a connection text ("postgresql://kel:secret@...", "password=...") holds a password. */
KELRPT_EXPORT int32_t kelrpt_connect_text_holds_password(const char* text);
/* A filer number as --filer and the settings' [Host] FilerID= give it: blanks around it dropped,
 * a whole number from 1 to 2147483647. 1 and *filerID set, else 0. */
KELRPT_EXPORT int32_t kelrpt_filer_number(const char* text, int32_t* filerID);

/* The session of one command: the host's objects and its database.
 * kelrpt_session_open (before KELRPT:INIT) makes the error object, the settings object (read from
 * the settings file `settings`; null without one), the filer and product objects,
 * and makes `database` (a file or a connection text; null or "": the settings' [Database]
 * SQLConnectString) the database. kelrpt_session_load (after KELRPT:INIT, before KELRPT:INITDLL)
 * reads the product from the database's system record and loads the current filer, also as
 * GLO:FilterFilerID: `filerID`, else the settings' [Host] FilerID, else the database's lowest
 * FilerID (none when it holds no filer); a filer the database does not hold fails. It loads the
 * host's tag sets (kelrpt_tags_change) into the working tag sets and leaves the open transmittal
 * records (Form4804, Form6559: not reset, highest number) in their record buffers.
 * kelrpt_session_close (after KELRPT:KILL) deletes the objects and clears the record. */
typedef struct KelRptSession {
    KelRptErrorClass* errors;
    KelRptIniClass* settings;
    KelRptFilerClass* filer;
    KelRptProductClass* product;
} KelRptSession;
KELRPT_EXPORT int32_t kelrpt_session_open(KelRptSession* session, const char* settings, const char* database);
KELRPT_EXPORT int32_t kelrpt_session_load(KelRptSession* session, const char* database, int32_t filerID);
KELRPT_EXPORT void kelrpt_session_close(KelRptSession* session);

/* The output of the reports of the session: bandLog (null: unchanged) the band log of every later
 * report; pdfDir (null: unchanged) the PDF folder (FilePath:DefaultPathPDF), created when missing,
 * what a killed run left in it removed; it wins over the settings' [Preferences] DefaultPathPDF. */
KELRPT_EXPORT int32_t kelrpt_set_report_output(const char* bandLog, const char* pdfDir);
/* GLO:ShowDebug: 1 traces the reports to the debug log. */
KELRPT_EXPORT void kelrpt_set_trace(int32_t on);
/* The host's current form: ThreadMan:PrimaryFormType and its name ThreadMan:PrimaryFormName. */
KELRPT_EXPORT void kelrpt_set_primary_form(uint8_t formType);

/* What the router did with one job, before the procedure runs: the job as handed to it, the
 * procedure's name from the router's tables ("" when the form type has none), whether one is
 * built under that name, whether it is a transaction job, whether it was refused (UseExtended 0,
 * or no procedure: a message was shown instead), and the form type's name. The texts hold only
 * during the call. */
typedef struct KelRptRouteEvent {
    TypeRptJobParms job;
    const char* procedure;
    const char* formName;
    uint8_t built;
    uint8_t transaction;
    uint8_t refused;
} KelRptRouteEvent;
typedef void (*KelRptRouteObserver)(void* user, const KelRptRouteEvent* event);
/* One observer for the process; null removes it. */
KELRPT_EXPORT void kelrpt_set_route_observer(KelRptRouteObserver observer, void* user);

/* A job record from a JSON file with the record's field names (fields not named are cleared);
 * an unknown field, a number out of its field's range or a text too long for it fails, naming
 * the file and the field. */
KELRPT_EXPORT int32_t kelrpt_job_read(const char* path, TypeRptJobParms* job);
/* The record as JSON (all 28 fields in record order, STRING fields as stored), or with hex 1 as
 * its 325 bytes in 650 lowercase hexadecimal digits. */
KELRPT_EXPORT int32_t kelrpt_job_write(const TypeRptJobParms* job, int32_t hex, KelRptWriter writer, void* user);

/* The 941 (kind 941) or 945 (945) balancing report with its option record BalRptJobParms read
 * from a JSON file with the record's field names; run 0 only reads and checks the file. The
 * report's outcome is KELRPT:OUTCOME's afterwards, as after an entry above. */
KELRPT_EXPORT int32_t kelrpt_balance_report(int32_t kind, const char* parmsPath, int32_t run);

/* The rows of a JSON file for StateQTRReport (a list of objects with the TypeStateQTRQueue field
 * names, or {"rows": [...]}, amounts as texts "1234.56" or whole numbers; at most 100,000):
 * *count is set to their number, and when capacity is at least that, they fill rows in order. */
KELRPT_EXPORT int32_t kelrpt_stateqtr_rows_read(const char* path, TypeStateQTRQueue* rows, int32_t capacity,
                                                int32_t* count);

/* The host's tag sets, kept in the database as saved tag sets and loaded by every later
 * session: tags (tag 1) or untags (0) records `ids` of table `table` in set `set`. The table must
 * be the set's own (the form table of form type `set`; Filers for 75; SysForms for 46, 47 and
 * 78; Form4804 for 82), every ID tagged a record of it; an ID untagged may be gone; untagging no
 * IDs empties the set. *held: the records the set holds afterwards. One transaction. */
KELRPT_EXPORT int32_t kelrpt_tags_change(int32_t set, const char* table, const int32_t* ids, size_t count, int32_t tag,
                                         int32_t* held);

/* An empty database of the current schema, or the deterministic demo database, at `database` (a
 * file or a server's connection text; null or "": the [Database] SQLConnectString of the
 * settings file given to kelrpt_host_start, a usage refusal when there is none). The writer gets the line
 * "created ...". For the demo, a negative option takes its default (4 filers, the forms per form
 * type, seed and program kind of the demo). */
typedef struct KelRptDemoOptions {
    int32_t filers;
    int32_t formsPerType;
    int64_t seed;
    int32_t progId;
} KelRptDemoOptions;
KELRPT_EXPORT int32_t kelrpt_db_init(const char* database, KelRptWriter writer, void* user);
KELRPT_EXPORT int32_t kelrpt_db_demo(const char* database, const KelRptDemoOptions* options, KelRptWriter writer,
                                     void* user);

/* A report layout printed with sample values into folder `out`: its page images, a PNG of each
 * at `dpi`, and the band log (null: out/bandlog.jsonl); the first detail band prints `rows` times.
 * The writer gets each page image's and PNG's path and the band log's, one a line. */
KELRPT_EXPORT int32_t kelrpt_layout_render(const char* module, const char* label, const char* out, const char* bandLog,
                                           int32_t rows, double dpi, KelRptWriter writer, void* user);
/* The layout modules built into the library, one a line. */
KELRPT_EXPORT int32_t kelrpt_layout_list(KelRptWriter writer, void* user);

/* `value` formatted with `picture` (read 0; dates and times take the day or clock number), or the
 * value `picture` reads back from the text `value` (read 1); the writer gets it without a newline. */
KELRPT_EXPORT int32_t kelrpt_picture(const char* picture, const char* value, int32_t read, KelRptWriter writer,
                                     void* user);

/* Runs each platform layer once on known values (pictures, day numbers, a scripted message box
 * and progress window, the settings file, files) and writes one line per check; DONE when every
 * check passed. */
KELRPT_EXPORT int32_t kelrpt_selfcheck(KelRptWriter writer, void* user);

#ifdef __cplusplus
}
#endif
