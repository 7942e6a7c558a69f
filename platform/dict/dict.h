#pragma once
// kel::dict: the dictionary library. The application's database (one SQLite file attached under
// the schema name `Quorvel`, or schema quorvel of a PostgreSQL database), its tables as files
// with per-thread instances and record buffers, keys, file managers, views with filters and
// orders in the runtime's expression language, and statement files for the system's own SQL.
//
// Storage decisions a caller may rely on (README.md has the reasons):
// - Amounts (DECIMAL(n,2) columns) are stored as INTEGER numbers of cents in SQLite and as NUMERIC
//   on a server: sums and comparisons in SQL are exact and never pass through binary floating
//   point; records hold them as integer cents either way. Read them with Record::getDecimal (a
//   Decimal at 2 places); never with getReal.
// - Dates are the runtime's day numbers (INTEGER, 0 or NULL = no date), times its clock numbers.
// - Texts are stored without their trailing blanks; STRING(n) sizes are the declared VARCHAR(n).
// - The schema carries a version record (table DctSchema); a database of another version, or a
//   file that is not one of ours, is refused when it is opened.
//
// Threads: the connection text is process-wide; every thread opens its own connection on
// first use and has its own instances of every file, record and view (thread_local). Nothing here
// is shared between threads except the connection text, so nothing is locked.
//
// Errors: a fault of the caller or of the database (bad connection text, foreign schema, a
// filter naming an unknown field, an SQL statement that fails) throws kel::dict::DictError.
// The file-manager style calls answer the runtime's error codes as documented per operation and
// leave the details in lastError() for the numbered warnings.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"

namespace kel::rt {
class BindScopes;
}

namespace kel::dict::internal {
class Connection;
}

namespace kel::dict {

class DictError : public kel::Error {
public:
    using kel::Error::Error;
};

// ---- error codes of the runtime's file layer, as the callers test them ----------------------
inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2;        // the table does not exist in the database
inline constexpr int kFileLocked = 32;         // the database is busy or locked
inline constexpr int kRecordNotAvailable = 33; // end of data (next/previous past the last row)
inline constexpr int kRecordNotFound = 35;     // fetch by key found no row
inline constexpr int kKeyInvalid = 46;         // a key (index) of the table is missing or damaged
inline constexpr int kRecordMismatch = 47;     // the table's columns do not match the dictionary
inline constexpr int kFileAlreadyOpen = 52;    // open() of a file this thread has open already
inline constexpr int kDriverError = 90;        // any other database failure; text in lastError()

// Answers of the file managers' read calls (the runtime's Level:Benign/Notify/Fatal).
inline constexpr int kLevelBenign = 0;  // a row was read
inline constexpr int kLevelNotify = 5;  // no (further) row: end of data, or not found
inline constexpr int kLevelFatal = 3;   // the read failed; lastError() says why

// The last file-layer error of this thread: ERRORCODE(), ERROR(), FILEERRORCODE(), FILEERROR().
// code 90 means driverCode/driverMessage hold the database's own code (SQLite's code or the
// server's SQLSTATE) and message.
struct FileErrorInfo {
    int code = 0;
    std::string message;
    std::string driverCode;
    std::string driverMessage;
    // The SQL text of the statement that failed, for the debug log (empty when none): never part
    // of the messages, which name what ran ("view of Form1099R", "statement") instead.
    std::string statement;
};
const FileErrorInfo& lastError();
void clearError();

// ---- the database ---------------------------------------------------------------------------
inline constexpr int kSchemaVersion = 1;

// The schema text (schema.sql, embedded at build time).
std::string_view schemaSql();

// Creates a new database file at `path` holding the complete schema and its version record.
// Refuses (DictError) a path whose file exists already and is not empty; writes to a temporary
// name in the same folder and renames it, so a failure leaves nothing behind.
void initDatabase(const std::string& path);
// Writes the complete schema into the database a connection text names: a new file (as
// initDatabase) or, on a server, schema quorvel of the named database, in one transaction, refused
// when that schema exists already. Throws DictError naming the database (never its password).
void initConnectString(std::string_view connectText);

// FilePath:SQLConnectString. "sqlite:/path/to/data.db" for a database file; "postgresql://user@host:
// port/dbname" (also postgres://) or "host=... dbname=... user=..." for a PostgreSQL server, whose
// tables are in schema quorvel. A password in the text is never shown. Setting it opens
// the database once to check it and throws DictError when the text names no usable database
// (wrong form, missing file, not an SQLite file, server down or login refused, not our schema, another schema version).
// Connections that threads opened for an earlier text are dropped at their next use.
void setConnectString(std::string_view connectText);
std::string connectString();
// A database as a user names it (kelrpt --db, db init, db demo): a connection text ("sqlite:...",
// "postgresql://...", "postgres://...", "host=... dbname=...") as it is; anything else is the path
// of a database file ("sqlite:" + path).
std::string connectTextFor(std::string_view pathOrText);
// True when `text` names a server and gives its password (user:password@ in the URI, password=).
bool connectTextHoldsPassword(std::string_view text);
// The password of every later server connection (beside ~/.pgpass and PGPASSWORD, which the
// client library reads itself): registered as a secret at once, never shown.
void setServerPassword(std::string password);
// Answers the database a connection text names, as messages show it (the file's path, or the
// server's host, port, dbname and user), or throws DictError for a bad text.
std::string parseConnectString(std::string_view connectText);

// Called with the text of every statement just before it is sent to the database, on the thread
// that sends it (for traces and tests; nullptr: none). Process-wide; set it while no report runs.
void setStatementTrace(std::function<void(std::string_view sql)> trace);

// Called with one line naming table, row and field for every stored text that is read with a
// replacement character because it is not valid UTF-8 (nullptr: none). Process-wide; set it
// while no report runs.
void setDataTrace(std::function<void(std::string_view line)> trace);

struct ColumnDef {
    std::string name;      // as the schema spells it ("RcpTIN")
    std::string declType;  // "INTEGER", "DECIMAL(13,2)", "DATE", "TIME", "VARCHAR(40)", ...
    enum class Kind { Integer, Amount, Date, Time, Text, Real } kind = Kind::Text;
    int size = 0;          // STRING size or decimal digits; 0 when not declared
    int places = 0;        // 2 for amounts
};

struct KeyDef {
    std::string name;                  // "BY_FILERRCPTIN" (the index is <Table>_BY_FILERRCPTIN)
    std::vector<std::string> columns;  // in key order
    bool unique = false;
};

struct TableDef {
    std::string name;    // "Form1098E", "Filers"
    std::string prefix;  // the record prefix: "Form1098E", "FLR", "STA", "AG1099LTC"
    std::vector<ColumnDef> columns;
    std::vector<KeyDef> keys;
    std::string primaryColumn;  // the INTEGER PRIMARY KEY column (TaxRecID ...), or empty
    const ColumnDef* column(std::string_view name) const;  // case-insensitive, nullptr if none
    const KeyDef* key(std::string_view name) const;        // "BY_X", "FLR:BY_X" or full name
};

// This thread's connection (opened on first use from connectString()).
class Database {
public:
    // Throws DictError when no connection text is set or the database cannot be used.
    static Database& current();

    // The back end the library talks to (platform/dict/backend.h).
    internal::Connection& conn() const { return *conn_; }
    // The database as messages name it: the file's path, or the server, port, database and user
    // (never a password).
    const std::string& path() const { return path_; }
    // The table's definition from the attached database, or nullptr when there is none.
    // Accepts the table name or its record prefix, case-insensitive. A database file's tables are
    // named and checked at connect, each table's columns and keys read at its first use here
    // (DictError when the file no longer holds it as it did).
    const TableDef* table(std::string_view nameOrPrefix) const;
    const std::vector<TableDef>& tables() const;
    // Runs SQL that answers no rows (the schema, fixtures); throws DictError on failure.
    void exec(std::string_view sql);
    // A statement of the server dialect as this database's back end runs it (dialect.h).
    std::string rewrite(std::string_view serverSql) const;

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

private:
    explicit Database(std::unique_ptr<internal::Connection> conn);
    friend struct DatabaseAccess;
    std::unique_ptr<internal::Connection> conn_;
    std::string path_;
    const TableDef& complete(std::size_t i) const;
    mutable std::vector<TableDef> tables_;  // a table's columns and keys filled in at its first use
    mutable std::vector<char> complete_;    // per table: its columns and keys are read
    std::unordered_map<std::string, std::size_t> byName_;  // upper-cased names, then prefixes
};

// Writes of several rows as one: begun on this thread's database by the constructor, kept by
// commit(), undone by the destructor when commit() was not reached (an exception, an early
// return). On a database file the write lock is taken at the start, so writers of other
// processes wait their turn instead of failing half-way; on a server the rows are invisible to
// others until commit(). One inside another on the same thread joins the outer one (only the
// outermost commits). Throws DictError naming the database when it cannot begin or commit.
class Transaction {
public:
    Transaction();
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    bool outermost_ = false;
    bool done_ = false;
};

// ---- values and records ---------------------------------------------------------------------
// A field's value: NULL, an integer (also amounts in cents, dates, times), a text, or a REAL.
using Value = std::variant<std::monostate, std::int64_t, std::string, double>;

// A record buffer: the fields of a table or of a statement's result, by position and by name.
// Names are found without regard to letter case, with or without the record prefix
// ("Form1098E:RcpTIN", "RCPTIN"). A name that is not a field throws DictError from every getter
// and setter; find() answers -1.
class FieldAt;

class Record {
public:
    class UnreadFields;
    // The fields of a record with their names bound to positions, found without regard to letter
    // case. Built once and shared by every record of that layout (the rows of one statement, run
    // after run), so a record of a known layout costs only its values.
    class Layout {
    public:
        explicit Layout(std::vector<ColumnDef> fields);
        const std::vector<ColumnDef>& fields() const { return fields_; }
        // The position of a field name without prefix, or -1.
        int find(std::string_view name) const;

    private:
        // Open addressing over a power-of-two table of positions (-1 empty), hashed over the
        // names' 8-byte words with the letter-case bit masked off.
        static std::size_t hashName(std::string_view s) noexcept;
        std::vector<ColumnDef> fields_;
        std::vector<int> slots_;
        std::size_t mask_ = 0;
    };

    Record() = default;
    explicit Record(std::vector<ColumnDef> fields, std::string prefix = {});
    explicit Record(std::shared_ptr<const Layout> layout, std::string prefix = {});

    const std::vector<ColumnDef>& fields() const;
    const std::shared_ptr<const Layout>& layout() const { return layout_; }
    const std::string& prefix() const { return prefix_; }
    int find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) >= 0; }
    std::size_t size() const { return values_.size(); }

    const Value& value(std::size_t index) const {
        const Value& v = values_.at(index);
        if (v.index() == 0) need(index);
        return v;
    }
    const Value& value(std::string_view name) const;
    bool isNull(std::string_view name) const;

    // LONG: integers as they are; a text that reads as a whole number; NULL/blank 0. An amount
    // field answers its whole units (cents / 100, towards zero) - use getDecimal for money.
    std::int64_t getLong(std::string_view name) const;
    // Exact: an amount field answers cents/100 at 2 places; another integer field its value at 0
    // places; a statement column without a declared type (SUM(), IsNull(), ...) is taken as
    // cents, because the only amounts the database holds are cents; a text is parsed; NULL is 0.
    // A REAL value throws DictError (money never comes from binary floating point).
    rt::Decimal getDecimal(std::string_view name) const;
    // Texts as stored; numbers in their plain decimal form (amounts as "12.50"); NULL "".
    std::string getText(std::string_view name) const;
    // The same getters by position (0 .. size()-1, as find() answers it), for a caller that looks
    // its fields up once per layout; a position out of range throws DictError.
    bool isNullAt(std::size_t index) const;
    std::int64_t getLongAt(std::size_t index) const;
    rt::Decimal getDecimalAt(std::size_t index) const;
    std::string getTextAt(std::size_t index) const;
    // By a name that keeps its position (FieldAt).
    bool isNull(const FieldAt& f) const;
    std::int64_t getLong(const FieldAt& f) const;
    rt::Decimal getDecimal(const FieldAt& f) const;
    std::string getText(const FieldAt& f) const;

    void setNull(std::string_view name);
    void setLong(std::string_view name, std::int64_t v);
    // Rounded half away from zero to the field's places (2); throws DictError when the field is
    // not numeric.
    void setDecimal(std::string_view name, const rt::Decimal& v);
    // Trailing blanks removed; an amount field parses the text as a decimal, an integer field as
    // a whole number (DictError when it is neither).
    void setText(std::string_view name, std::string_view v);
    void setValue(std::size_t index, Value v);
    // The value at `index` for a reader that fills it in place (keeping a text's storage).
    Value& slot(std::size_t index) {
        wrote(index);
        return values_.at(index);
    }
    // The values exchanged whole with `values` (of size() values, laid out as this record's),
    // for a reader that fills records elsewhere. No field is left marked unread; a reader that
    // marks the record again with the same fields (markUnread) gives values holding NULL in them.
    void swapValues(std::vector<Value>& values);
    // CLEAR(record): every field NULL (and none marked unread).
    void clear();

    // Fields a reader of a row left out (View::setFieldsRead), and how to read them after all:
    // load() answers the stored values of `fields` (positions, ascending) of the row whose primary
    // column `rec` holds, or throws DictError when they cannot be read.
    class UnreadFields {
    public:
        explicit UnreadFields(std::vector<std::size_t> fields) : fields_(std::move(fields)) {}
        virtual ~UnreadFields() = default;
        const std::vector<std::size_t>& fields() const { return fields_; }
        virtual std::vector<Value> load(const Record& rec, const std::vector<std::size_t>& fields) const = 0;

    private:
        std::vector<std::size_t> fields_;
    };
    // The fields of `unread` are marked not read for the row the record holds now (null: none).
    // The first read of a marked field, by any getter, value() or a copy of the record, loads
    // every field still marked (UnreadFields::load) and drops the marks, so the record answers
    // what reading the whole row would have; a DictError of the load reaches that reader. A write
    // to a field (setters, slot()) drops its mark: the value written is the one read.
    void markUnread(const std::shared_ptr<const UnreadFields>& unread);
    // Whether a field is marked not read.
    bool unread(std::size_t index) const { return anyUnread_ && index < unreadMarks_.size() && unreadMarks_[index]; }

private:
    // A field marked not read holds NULL (markUnread empties it), so only a NULL is looked at.
    void need(std::size_t index) const {
        if (unread(index)) loadUnread();
    }
    void wrote(std::size_t index) {
        if (!anyUnread_) {
            unreadTouched_ = true;
        } else if (index < unreadMarks_.size() && unreadMarks_[index]) {
            unreadMarks_[index] = 0;
            unreadTouched_ = true;
        }
    }
    void loadUnread() const;

    std::shared_ptr<const Layout> layout_;  // null for a record without fields
    // Mutable: a getter loads the fields marked unread before it answers.
    mutable std::vector<Value> values_;
    std::string prefix_;
    std::shared_ptr<const UnreadFields> unread_;
    mutable std::vector<std::uint8_t> unreadMarks_;  // per field: 1 not read (while anyUnread_)
    mutable bool anyUnread_ = false;
    // A mark was dropped or the fields were loaded since markUnread: the next one marks afresh.
    mutable bool unreadTouched_ = false;
};

// A field name that remembers its position in the layout of the record it was last used with:
// the name is looked up again only when the record has another layout (or another prefix, for a
// name with one). For fields a caller reads from every row.
class FieldAt {
public:
    explicit FieldAt(std::string name);
    const std::string& name() const { return name_; }
    // The field's position in `r`; DictError when `r` has no such field.
    std::size_t in(const Record& r) const;

private:
    std::string name_;
    bool prefixed_ = false;
    mutable std::shared_ptr<const Record::Layout> layout_;  // held: no other layout takes its place
    mutable std::string prefix_;
    mutable std::size_t pos_ = 0;
};

// ---- files (tables) -------------------------------------------------------------------------
// One table as this thread sees it: its record buffer, its open state and use count, and a
// position for key-ordered reading. Get it with file("Form1098E") (or by prefix, "FLR").
class File {
public:
    const TableDef& def() const { return *def_; }
    const std::string& name() const { return def_->name; }
    Record& record() { return record_; }

    // OPEN: 0, or 52 when this thread has the file open already (the file stays open and the
    // use count rises all the same, so every open is matched by one close); 2 when the table
    // does not exist in the database.
    int open();
    // The file manager's UseFile: opens the file when it is not open (0 or an open's error code).
    int use();
    // CLOSE: lowers the use count; the file is closed when it reaches 0. Closing a closed file
    // does nothing.
    void close();
    bool isOpen() const { return useCount_ > 0; }
    int useCount() const { return useCount_; }

    // RECORDS(file): the number of rows of the whole table.
    std::int64_t records();

    // Driver options ("QUICKSCAN=on", "Recover=10", ...): accepted and recorded; they have no
    // effect on SQLite (the recovery they ask for is SQLite's own busy handling).
    void sendDriver(std::string_view option);
    const std::vector<std::string>& driverOptions() const { return driverOptions_; }

    // Key-ordered reading. set(key): position before the first row whose key columns are >= the
    // record's values of them (a NULL value of a key column counts as lowest). next(): reads the
    // following row in key order into the record: 0, 33 at the end, or an error code.
    // setStart(key) positions before the first row of the key.
    int set(std::string_view key);
    int setStart(std::string_view key);
    int next();
    // GET(file, key): the row whose key columns equal the record's values: 0 or 35.
    int fetch(std::string_view key);

    // ADD / PUT / DELETE of the record buffer. add() fills an empty primary column with the next
    // number. put() and erase() address the row by the primary column. Answer 0 or an error code.
    int add();
    int put();
    int erase();

    // PROP:SQL of a pass-through table (DummyTable): runs the statement (rewritten for the back end by
    // dialect.h, `params` bound to its ? marks), and the record takes the result's layout; next()
    // then reads its rows. Answer 0 or the error code (90 with the driver's text).
    int sql(std::string_view statement, std::vector<Value> params = {});

    ~File();

private:
    explicit File(const TableDef* def);
    friend File& file(std::string_view);
    friend class FileRegistry;
    const TableDef* def_;
    Record record_;
    int useCount_ = 0;
    std::vector<std::string> driverOptions_;
    struct Cursor;
    std::unique_ptr<Cursor> cursor_;
    // "SELECT <the columns> FROM <the table>" as the connection it was made for writes it.
    const std::string& selectFrom();
    const void* selectConn_ = nullptr;
    std::string selectFrom_;
};

// This thread's instance of a table (by name or record prefix). Throws DictError when the table
// is not in the dictionary.
File& file(std::string_view nameOrPrefix);
// Forgets this thread's files (closes them); for tests and thread end.
void resetThreadFiles();

// The file manager of a table (Access:Form1098E): the same calls answering the manager's levels.
class FileManager {
public:
    explicit FileManager(File& f) : file_(&f) {}
    virtual ~FileManager() = default;
    File& file() { return *file_; }
    // Open / UseFile(2) / Close, the calls the reports make; answers 0 or the error code.
    int open() { return file_->open(); }
    int useFile(int /*mode*/ = 2) { return file_->use(); }
    void close() { file_->close(); }
    // Next(): 0 a row, 5 end of data, 3 failure (lastError() says why).
    int next();
    // Fetch(key): 0 found, 5 not found, 3 failure.
    int fetch(std::string_view key);
    // SetErrors(error object): the managers report through the caller's error object; here the
    // object is only remembered for the caller to read back.
    void setErrors(void* errorObject) { errors_ = errorObject; }
    void* errors() const { return errors_; }

private:
    File* file_;
    void* errors_ = nullptr;
};

// ---- views ----------------------------------------------------------------------------------
// A view: one table (alias A), optionally joined with a second (alias B):
// - Join::Transactions: the table's transaction rows, LEFT JOIN on B.ParentTaxRecID = A.TaxRecID
//   (every form once per row, forms without rows once with B's fields NULL);
// - Join::Lookup: INNER JOIN on B.<lookupColumn> = A.<lookupColumn>;
// - Join::OuterLookup: the same as a LEFT JOIN, so a row of A whose B row is gone is read once
//   with B's fields blank (MagLog with Filers on FilerID).
// next() reads each row into the records of the two files (file(A).record(), file(B).record()).
class View {
public:
    enum class Join { None, Transactions, Lookup, OuterLookup };
    explicit View(std::string_view mainTable, std::string_view key = {});
    View(std::string_view mainTable, std::string_view joinedTable, Join join,
         std::string_view lookupColumn = {}, std::string_view key = {});
    ~View();

    // The filter in the runtime's expression language (blank: none). Names of fields of A or B
    // ("Form1099Q:FormStatus", "FLR:FilerID", with the table name or the record prefix) become
    // columns; every other name must be bound in rt::threadBindings() and becomes a parameter
    // whose value is read at open(); every literal becomes a parameter. SQL(...) passes through
    // with A and B as the aliases. INRANGE -> BETWEEN, INLIST -> IN, UPPER/LOWER/CLIP/LEFT/SUB/
    // LEN/INSTRING/ABS/INT have SQL forms. Throws DictError (at the offending place) for a text
    // that does not parse, an unknown name or field, or a function without an SQL form. On a
    // throw the view keeps its former filter.
    // The refusal's reason is also this thread's last error (lastError(), code 90).
    void setFilter(std::string_view filter);
    // "Prefix:Field, -Prefix:Field, ...": blank means the key order given at construction (or the
    // primary column). Throws DictError for an unknown field or a term that is not a field.
    void setOrder(std::string_view order);
    // Values for ? marks inside SQL(...) clauses of the filter, in order of appearance: the way a
    // clause carries a text from outside without splicing it into the SQL.
    void setSqlParams(std::vector<Value> params);
    // Join::Transactions only, for a filter that holds for no form without a transaction row (a
    // condition on B's fields): the forms are walked in the view's order (an index of A gives it)
    // and each one's rows looked up, rather than the rows the filter selects found first and then
    // sorted. The rows read are the same; for a filter that selects most of the forms it saves the
    // sort of every joined row.
    void setWalkMainTable(bool on);
    // Reads only these fields of A and of B (names without prefix, any letter case) into the
    // files' records, and the primary column of each; every other field of the two records is
    // marked not read for each row (Record::markUnread): should the reader read one after all, the
    // record loads the row's unread fields by its primary column then (counted by
    // unreadFieldLoads()), so what it reads is what reading every field gives, only slower. For a
    // reader that uses few of many columns: the rows and their order are the same. Without it
    // every field is read. Throws DictError for a name that is no field of its table (the view
    // keeps what it read before).
    void setFieldsRead(const std::vector<std::string>& aFields, const std::vector<std::string>& bFields);
    // For a long walk that changes none of the rows it reads: the next rows are read from the
    // database by a thread of the view's own (a few hundred ahead at most) while the caller works
    // on the ones before. The rows, their order and a failure are the same. From the next open().
    void setReadAhead(bool on);

    // The translated statement and its parameter values as open() would run them (for traces and
    // tests). Bound names are read now.
    std::string sqlText() const;
    std::vector<Value> sqlParams() const;

    // OPEN(view)/SET(view): runs the statement. 0, or 90 with lastError() when the database refuses it.
    int open();
    // NEXT(view): 0 a row (in the files' records), 33 end of data, 90 failure.
    int next();
    void close();
    bool isOpen() const;

private:
    void setFilterText(std::string_view filter);
    void setOrderText(std::string_view order);
    void refused(std::string_view what, std::string_view why);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// How many times, in this process, a record loaded the fields its view had not read
// (View::setFieldsRead) because a reader asked for one of them.
std::uint64_t unreadFieldLoads();
// Views read every field, whatever setFieldsRead chose (false: as chosen, the default).
// Process-wide, for tests that compare a reader's output both ways; set it while no view is open.
void setEveryFieldRead(bool on);

// ---- statement files ------------------------------------------------------------------------
// A file created at run time whose SQL statement, driver and owner are set: the result's columns
// become its record (names as the statement gives them, found case-insensitively), and next()
// reads the rows in order. The statement is passed through dialect.h's rewrite; `params` are
// bound to its ? marks (texts from outside never enter the SQL text).
class StatementFile {
public:
    StatementFile();
    ~StatementFile();
    StatementFile(const StatementFile&) = delete;
    StatementFile& operator=(const StatementFile&) = delete;
    void setDriver(std::string_view driver) { driver_ = driver; }
    // The connection text; empty means the process-wide one.
    void setOwner(std::string_view owner) { owner_ = owner; }
    // Runs the statement: 0, or 90 with lastError() (and the SQL text in it) when it fails.
    int run(std::string_view statement, std::vector<Value> params = {});
    // Like run() but throws DictError naming the statement when it fails.
    void runOrThrow(std::string_view statement, std::vector<Value> params = {});
    Record& record() { return record_; }
    // 0 a row, 33 end of the result, 90 failure.
    int next();
    void close();

private:
    std::string driver_;
    std::string owner_;
    Record record_;
    struct Stmt;
    std::unique_ptr<Stmt> stmt_;
};

}  // namespace kel::dict
