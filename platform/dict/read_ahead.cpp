// Rows read ahead of their reader on a thread of their own (View::setReadAhead).
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/dict/backend.h"
#include "platform/dict/dict_internal.h"

namespace kel::dict::internal {
namespace {

// Rows::holdRow(true) for a scope.
class RowHold {
public:
    explicit RowHold(Rows& rows) : rows_(rows) { rows_.holdRow(true); }
    ~RowHold() { rows_.holdRow(false); }
    RowHold(const RowHold&) = delete;
    RowHold& operator=(const RowHold&) = delete;

private:
    Rows& rows_;
};

// A block of rows; the last one read may be the end (or the failure) of the statement.
struct Block {
    std::vector<std::vector<Value>> rows;  // rows[0 .. count)
    std::size_t count = 0;
    int end = kNoError;        // kNoError: more rows follow; kRecordNotAvailable or a failure after them
    FileErrorInfo failure;     // the reading thread's last error for a failure
    // Records read ahead: the last row's record could not be read (readRow's code, its error in
    // `failure`); no row follows it.
    int readFailure = kNoError;
};

class ReadAheadRows final : public Rows, public RecordsAhead {
public:
    ReadAheadRows(std::unique_ptr<Rows> inner, const Record* shape, int first, const TableDef* table,
                  const std::vector<std::size_t>* fields)
        : inner_(std::move(inner)), first_(first), table_(table) {
        if (shape) {
            scratch_.emplace(shape->layout(), shape->prefix());
            recordSize_ = scratch_->size();
            if (fields) {
                fields_ = *fields;
                std::vector<bool> read(recordSize_, false);
                for (std::size_t i : fields_)
                    if (i < read.size()) read[i] = true;
                for (std::size_t i = 0; i < read.size(); ++i)
                    if (!read[i]) unread_.push_back(i);
                someFields_ = true;
            }
        }
        // What the reader asks of the statement itself is taken now, before the thread reads it.
        columns_ = inner_->columnCount();
        layout_ = inner_->layout();
        for (int i = 0; i < columns_; ++i) columnDefs_.push_back(inner_->column(i));
        for (std::size_t b = 0; b < kBlocks; ++b) {
            free_.emplace_back();
            // A row is the record's values when records are read, else the statement's columns.
            free_.back().rows.resize(kRows, std::vector<Value>(scratch_ ? scratch_->size() : static_cast<std::size_t>(columns_)));
        }
    }

    // Starts the reading thread; throws std::system_error when there is none to be had.
    void start() { thread_ = std::thread([this] { readRows(); }); }
    // The statement back, unread (the thread never started).
    std::unique_ptr<Rows> release() { return std::move(inner_); }

    ~ReadAheadRows() override {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        blockFree_.notify_all();
        thread_.join();
    }

    int next() override {
        if (ended_) return end_;
        if (++at_ >= current_.count) {
            if (current_.end != kNoError) return finish();
            std::unique_lock lock(mutex_);
            if (hasCurrent_) free_.push_back(std::move(current_));
            // Blocks go back to a waiting reading thread by the half: it wakes for a run of them,
            // not for each one; and at once when there is nothing left to take.
            if (readerWaiting_ && (free_.size() >= kResume || filled_.empty())) blockFree_.notify_one();
            if (filled_.empty()) {
                takerWaiting_ = true;
                blockFilled_.wait(lock, [&] { return !filled_.empty(); });
                takerWaiting_ = false;
            }
            current_ = std::move(filled_.front());
            filled_.pop_front();
            hasCurrent_ = true;
            at_ = 0;
            if (current_.count == 0) return finish();
        }
        return kNoError;
    }

    int columnCount() const override { return columns_; }
    ColumnDef column(int i) const override { return columnDefs_.at(static_cast<std::size_t>(i)); }
    std::shared_ptr<const Record::Layout> layout() const override { return layout_; }
    Value value(int i) const override { return row()[static_cast<std::size_t>(i)]; }
    // A text is handed over (the reader's old text goes back to be read into); other values are
    // copied, so a number read stays the row's.
    void read(int i, Value& out) const override {
        Value& v = row()[static_cast<std::size_t>(i)];
        if (std::holds_alternative<std::string>(v)) std::swap(out, v);
        else out = v;
    }

    int takeRecord(Record& rec) override {
        // The size kept, not the scratch record's: the reading thread swaps that one's values.
        if (!scratch_ || rec.size() != recordSize_)
            return setDriverError(kDriverError, "", "rows read ahead", "the record is not laid out as the rows read");
        rec.swapValues(row());
        if (at_ + 1 == current_.count && current_.readFailure != kNoError) {
            const FileErrorInfo& f = current_.failure;
            setError(f.code, f.message, f.driverCode, f.driverMessage);
            setErrorStatement(f.statement);
            return current_.readFailure;
        }
        return kNoError;
    }

private:
    // 1024 rows ahead at most: the reader does not wait for the reading thread while that thread
    // waits for a core on a busy machine. A reading thread that found no free block sleeps until
    // half of them are free.
    static constexpr std::size_t kRows = 64, kBlocks = 16, kResume = kBlocks / 2;

    std::vector<Value>& row() const { return current_.rows[at_]; }

    int finish() {
        ended_ = true;
        const int end = current_.end;
        // After a failure, as after the end, no row follows.
        end_ = kRecordNotAvailable;
        if (end != kRecordNotAvailable) {
            const FileErrorInfo& f = current_.failure;
            setError(f.code, f.message, f.driverCode, f.driverMessage);
            setErrorStatement(f.statement);
        }
        return end;
    }

    void readRows() noexcept {
        while (true) {
            Block block;
            {
                std::unique_lock lock(mutex_);
                if (!stopping_ && free_.empty()) {
                    readerWaiting_ = true;
                    blockFree_.wait(lock, [&] { return stopping_ || !free_.empty(); });
                    readerWaiting_ = false;
                }
                if (stopping_) return;
                block = std::move(free_.front());
                free_.pop_front();
            }
            block.count = 0;
            block.end = kNoError;
            block.readFailure = kNoError;
            bool reading = false;  // a row is counted and not yet whole
            try {
                while (block.count < block.rows.size()) {
                    // The row is stepped and read under one hold of the connection.
                    const RowHold hold(*inner_);
                    const int rc = inner_->next();
                    if (rc != kNoError) {
                        block.end = rc;
                        if (rc != kRecordNotAvailable) block.failure = lastError();
                        break;
                    }
                    std::vector<Value>& r = block.rows[block.count];
                    ++block.count;
                    reading = true;
                    if (!scratch_) {
                        for (int i = 0; i < columns_; ++i) inner_->read(i, r[static_cast<std::size_t>(i)]);
                        reading = false;
                        continue;
                    }
                    // The record is read here as the reader would read it, checks and all.
                    int read = kNoError;
                    if (someFields_) {
                        for (std::size_t i : unread_) scratch_->slot(i) = std::monostate{};
                        read = readFields(*inner_, first_, *scratch_, fields_, table_);
                    } else {
                        read = readRow(*inner_, first_, *scratch_, table_);
                    }
                    scratch_->swapValues(r);
                    reading = false;
                    if (read != kNoError) {
                        block.readFailure = read;
                        block.failure = lastError();
                        block.end = kRecordNotAvailable;
                        break;
                    }
                }
            } catch (const std::exception& e) {
                if (reading) --block.count;  // the row it was reading does not come
                block.readFailure = kNoError;
                block.end = kDriverError;
                block.failure = FileErrorInfo{kDriverError, "File System Error", "", std::string("rows read ahead: ") + e.what(), ""};
            }
            const bool last = block.end != kNoError;
            {
                std::lock_guard lock(mutex_);
                filled_.push_back(std::move(block));
                if (takerWaiting_) blockFilled_.notify_one();
            }
            if (last) return;
        }
    }

    std::unique_ptr<Rows> inner_;
    // Records read ahead: a record laid out as the reader's, read as readRow(rows, first_, rec,
    // table_) reads it, by the reading thread only.
    std::optional<Record> scratch_;
    std::size_t recordSize_ = 0;  // the fields of a record read ahead
    // Records of some fields: those read (readFields), and the others, kept NULL.
    bool someFields_ = false;
    std::vector<std::size_t> fields_, unread_;
    int first_ = 0;
    const TableDef* table_ = nullptr;
    int columns_ = 0;
    std::shared_ptr<const Record::Layout> layout_;
    std::vector<ColumnDef> columnDefs_;
    // The reader's: the block it reads and where.
    mutable Block current_;
    bool hasCurrent_ = false;
    std::size_t at_ = 0;
    bool ended_ = false;
    int end_ = kNoError;
    // Shared with the reading thread.
    std::mutex mutex_;
    std::condition_variable blockFree_, blockFilled_;
    std::deque<Block> free_, filled_;
    bool readerWaiting_ = false, takerWaiting_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<Rows> readAhead(std::unique_ptr<Rows> rows, const Record* shape, int first, const TableDef* table,
                                const std::vector<std::size_t>* fields) {
    auto ahead = std::make_unique<ReadAheadRows>(std::move(rows), shape, first, table, fields);
    try {
        ahead->start();
    } catch (const std::system_error&) {
        return ahead->release();  // no thread to be had: the rows are read as they are asked for
    }
    return ahead;
}

}  // namespace kel::dict::internal
