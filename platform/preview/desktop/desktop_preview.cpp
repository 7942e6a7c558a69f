#include "platform/preview/desktop/desktop_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "platform/reportengine/page_player.h"
#include "platform/reportengine/wmf_reader.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/desktop/desktop_impl.h"

namespace kel::preview {
namespace {

using kel::ui::desktop::qs;

constexpr double kScreenDpi = 96;  // 100%: a page at its size on a common screen
constexpr double kMinPercent = 10, kMaxPercent = 400;
constexpr std::size_t kKeptPages = 8;  // drawn pages kept for turning back and forth
constexpr int kFrameRoom = 48;          // a window manager's title bar and borders, pixels

// A button text with an accelerator: its own if it marks one, else the first letter of a word
// (then any letter) that the window's other accelerators (`taken`, lower case) leave free, so
// the report's "Print to PDF format" is Alt+T beside Print's Alt+R.
QString withAccelerator(const QString& text, const QString& taken) {
    if (text.contains(QLatin1Char('&'))) return text;
    auto free = [&](int i) { return text[i].isLetterOrNumber() && !taken.contains(text[i].toLower()); };
    for (int i = 0; i < text.size(); ++i)
        if ((i == 0 || text[i - 1] == QLatin1Char(' ')) && free(i)) return text.left(i) + QLatin1Char('&') + text.mid(i);
    for (int i = 0; i < text.size(); ++i)
        if (free(i)) return text.left(i) + QLatin1Char('&') + text.mid(i);
    return text;
}

enum class Fit { Page, Width, Percent };

// What a page is drawn for: the zoom and, for the fitting zooms, the room it is fitted into.
struct Zoom {
    Fit fit = Fit::Page;
    double percent = 100;
    int roomWidth = 0, roomHeight = 0;
    bool operator==(const Zoom&) const = default;
};

struct Drawn {
    std::size_t index = 0;
    Zoom zoom;
    QImage image;
    double dpi = 0;
    QString error;
};

// The resolution `zoom` gives a page of widthPt x heightPt points.
double dpiFor(const Zoom& zoom, double widthPt, double heightPt) {
    if (zoom.fit == Fit::Percent || widthPt <= 0 || heightPt <= 0) return kScreenDpi * zoom.percent / 100;
    const double byWidth = std::max(1, zoom.roomWidth) * 72.0 / widthPt;
    const double byHeight = std::max(1, zoom.roomHeight) * 72.0 / heightPt;
    const double dpi = zoom.fit == Fit::Width ? byWidth : std::min(byWidth, byHeight);
    return std::clamp(dpi, kScreenDpi * kMinPercent / 100, kScreenDpi * kMaxPercent / 100);
}

// Draws one page with the page player into an image; a page that cannot be drawn gives the reason.
Drawn drawPage(const std::string& file, std::size_t index, const Zoom& zoom) {
    Drawn d;
    d.index = index;
    d.zoom = zoom;
    try {
        const kel::re::WmfPage page = kel::re::readWmfFile(file);
        d.dpi = dpiFor(zoom, page.widthPoints(), page.heightPoints());
        const int w = std::max(1, static_cast<int>(std::ceil(page.widthPoints() * d.dpi / 72)));
        const int h = std::max(1, static_cast<int>(std::ceil(page.heightPoints() * d.dpi / 72)));
        if (w > 16384 || h > 16384) throw kel::Error("the page is too large to show at this zoom");
        QImage image(w, h, QImage::Format_RGB32);
        // cairo's RGB24 is Qt's RGB32 (a 32-bit word per pixel, the same byte order): the page is
        // drawn straight into the image's own pixels.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_RGB24, w, h,
                                                                       static_cast<int>(image.bytesPerLine()));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        std::string failure;
        try {
            kel::re::playPage(page, cr, w, h);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (failure.empty() && cairo_status(cr) != CAIRO_STATUS_SUCCESS) failure = cairo_status_to_string(cairo_status(cr));
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (!failure.empty()) throw kel::Error(failure);
        d.image = std::move(image);
    } catch (const std::exception& e) {
        d.error = qs(e.what());
        d.image = QImage();
    }
    return d;
}

// The one thread that draws the window's pages: it takes the newest wishes first and drops those
// nobody waits for any more, so paging quickly through a long report never queues up work.
class Painter {
public:
    using Done = std::function<void(Drawn)>;
    Painter(std::vector<std::string> files, Done done) : files_(std::move(files)), done_(std::move(done)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Painter() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Replaces what is wanted: these pages, in this order.
    void want(std::vector<std::pair<std::size_t, Zoom>> wishes) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            wishes_.assign(wishes.begin(), wishes.end());
        }
        cv_.notify_all();
    }

    // Adds a wish ahead of the others (a thumbnail coming into view); the oldest wishes beyond a
    // few hundred go: they were scrolled past.
    void add(std::pair<std::size_t, Zoom> wish) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            for (auto it = wishes_.begin(); it != wishes_.end(); ++it)
                if (it->first == wish.first) {
                    wishes_.erase(it);
                    break;
                }
            wishes_.push_front(wish);
            while (wishes_.size() > 256) wishes_.pop_back();
        }
        cv_.notify_all();
    }

private:
    void run() {
        for (;;) {
            std::pair<std::size_t, Zoom> wish;
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [this] { return stop_ || !wishes_.empty(); });
                if (stop_) return;
                wish = wishes_.front();
                wishes_.pop_front();
            }
            done_(drawPage(files_[wish.first], wish.first, wish.second));
        }
    }
    const std::vector<std::string> files_;
    Done done_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::pair<std::size_t, Zoom>> wishes_;
    bool stop_ = false;
    std::thread thread_;
};

// The strip of page thumbnails: a row per page, whose image is drawn when the view first asks
// for it (the row came into view) and kept for the last few hundred rows drawn.
class Thumbnails : public QAbstractListModel {
public:
    static constexpr double kPercent = 12.5;
    static constexpr std::size_t kKept = 400;
    // The size a page of widthInches x heightInches is drawn at in the strip.
    static QSize sizeOf(double widthInches, double heightInches) {
        return QSize(static_cast<int>(std::ceil(widthInches * kScreenDpi * kPercent / 100)),
                     static_cast<int>(std::ceil(heightInches * kScreenDpi * kPercent / 100)));
    }
    Thumbnails(std::size_t count, QSize size, std::function<void(std::size_t)> want) : count_(count), want_(std::move(want)) {
        QPixmap blank(size);
        blank.fill(Qt::white);
        blank_ = iconOf(blank);
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(count_, INT_MAX));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const auto row = static_cast<std::size_t>(index.row());
        if (role == Qt::DisplayRole) return QString::number(index.row() + 1);
        if (role != Qt::DecorationRole) return {};
        auto it = images_.find(row);
        if (it != images_.end()) return it->second;
        want_(row);
        return blank_;
    }
    void drawn(const Drawn& d) {
        if (d.index >= count_) return;
        QIcon p = d.error.isEmpty() ? iconOf(QPixmap::fromImage(d.image)) : blank_;
        if (images_.emplace(d.index, p).second) order_.push_back(d.index);
        while (order_.size() > kKept) {
            images_.erase(order_.front());
            order_.pop_front();
        }
        const QModelIndex i = index(static_cast<int>(d.index));
        emit dataChanged(i, i, {Qt::DecorationRole});
    }
    std::size_t drawnCount() const { return images_.size(); }

private:
    const std::size_t count_;
    std::function<void(std::size_t)> want_;
    // The page as it is, also for the current page (whose row the strip shows selected).
    static QIcon iconOf(const QPixmap& p) {
        QIcon icon;
        icon.addPixmap(p, QIcon::Normal);
        icon.addPixmap(p, QIcon::Selected);
        return icon;
    }
    QIcon blank_;
    std::map<std::size_t, QIcon> images_;
    std::deque<std::size_t> order_;
};

// The pages as ranges ("1-3,5"), for the transcript.
std::string rangesText(const std::vector<std::size_t>& pages) {
    std::string out;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(pages[i] + 1);
        if (j > i) out += "-" + std::to_string(pages[j] + 1);
        i = j + 1;
    }
    return out;
}

// What the print dialog was answered: the pages (0-based, in print order), the copies, whether
// they are collated, and the CUPS destination (empty: none chosen).
struct PrintChoice {
    std::vector<std::size_t> pages;
    int copies = 1;
    bool collate = false;
    std::string printer;
};

class PreviewWindow : public kel::ui::desktop::PromptWindow {
public:
    PreviewWindow(kel::re::PageQueue& pages, kel::re::Report& report, std::size_t start, const PreviewOptions& options,
                  kel::ui::Desktop& desktop)
        : pages_(pages), report_(report), desktop_(desktop), count_(pages.files.size()),
          shown_(std::min(start, pages.files.size() - 1)) {
        setObjectName(QStringLiteral("preview.action"));
        setWindowTitle(QStringLiteral("Print Preview"));
        setProperty("kel.page", 0);
        setProperty("kel.dpi", 0.0);
        setProperty("kel.report", qs(report.caption()));

        auto* v = new QVBoxLayout(this);
        auto* bar = new QHBoxLayout;
        auto add = [&](const QString& text, const QString& name, const QString& tip, auto&& onClick) {
            auto* b = new QPushButton(text);
            b->setObjectName("button:" + name);
            b->setToolTip(tip);
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::TabFocus);
            // The style's least button width is for words: a sign ("<", "+") gets a narrow one.
            if (text.size() <= 2) b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("|<|")) + 16);
            connect(b, &QPushButton::clicked, this, onClick);
            bar->addWidget(b);
            return b;
        };
        add(QStringLiteral("|<"), QStringLiteral("First"), QStringLiteral("First page (Home)"), [this] { go(0); });
        add(QStringLiteral("<"), QStringLiteral("Previous"), QStringLiteral("Previous page (PgUp)"),
            [this] { go(shown_ > 0 ? shown_ - 1 : 0); });
        number_ = new QSpinBox;
        number_->setObjectName(QStringLiteral("pageNumber"));
        number_->setRange(1, static_cast<int>(std::min<std::size_t>(count_, INT_MAX)));
        number_->setKeyboardTracking(false);  // a page is gone to on Enter, not at every digit
        number_->setToolTip(QStringLiteral("Page to go to"));
        connect(number_, &QSpinBox::valueChanged, this, [this](int n) { go(static_cast<std::size_t>(n - 1)); });
        bar->addWidget(number_);
        add(QStringLiteral(">"), QStringLiteral("Next"), QStringLiteral("Next page (PgDn)"), [this] { go(shown_ + 1); });
        add(QStringLiteral(">|"), QStringLiteral("Last"), QStringLiteral("Last page (End)"), [this] { go(count_ - 1); });
        pageOf_ = new QLabel;
        pageOf_->setObjectName(QStringLiteral("pageOf"));
        bar->addWidget(pageOf_);
        bar->addSpacing(12);
        add(QStringLiteral("Fit &Page"), QStringLiteral("Fit Page"), QStringLiteral("The whole page"), [this] { setFit(Fit::Page); });
        add(QStringLiteral("Fit &Width"), QStringLiteral("Fit Width"), QStringLiteral("The page's width"), [this] { setFit(Fit::Width); });
        add(QStringLiteral("100%"), QStringLiteral("100%"), QStringLiteral("The page at its size"), [this] { setPercent(100); });
        add(QStringLiteral("-"), QStringLiteral("Zoom Out"), QStringLiteral("Zoom out (Ctrl+wheel)"), [this] { zoomBy(1 / 1.25); });
        add(QStringLiteral("+"), QStringLiteral("Zoom In"), QStringLiteral("Zoom in (Ctrl+wheel)"), [this] { zoomBy(1.25); });
        zoomText_ = new QLabel;
        zoomText_->setObjectName(QStringLiteral("zoom"));
        zoomText_->setMinimumWidth(zoomText_->fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 4);
        bar->addWidget(zoomText_);
        bar->addStretch();
        add(QStringLiteral("P&rint"), QStringLiteral("Print"), QStringLiteral("Print the report (Ctrl+P)"), [this] { print(); });
        if (!options.extraButton.empty())
            add(withAccelerator(qs(options.extraButton), QStringLiteral("pwrc")), qs(kel::ui::plainLabel(options.extraButton)),
                qs(kel::ui::plainLabel(options.extraButton)), [this] { finish(1, true); });
        add(QStringLiteral("&Close"), QStringLiteral("Close"), QStringLiteral("Close the preview (Esc)"), [this] { finish(0, false); });
        v->addLayout(bar);

        // Thumbnails are drawn by a painter of their own: a strip scrolled fast never holds up the page.
        thumbPainter_ = std::make_unique<Painter>(pages.files, [this](Drawn d) {
            QMetaObject::invokeMethod(this, [this, d = std::move(d)]() mutable {
                thumbs_->drawn(d);
                setProperty("kel.thumbnails", static_cast<qulonglong>(thumbs_->drawnCount()));
            }, Qt::QueuedConnection);
        });
        // The strip's rows are the report's pages' shape (a landscape report's are wide), so a
        // thumbnail fills its row.
        const QSize thumb = Thumbnails::sizeOf(std::max(1, report.pageWidth()) / 1000.0, std::max(1, report.pageHeight()) / 1000.0);
        thumbs_ = new Thumbnails(count_, thumb, [this](std::size_t row) {
            Zoom z;
            z.fit = Fit::Percent;
            z.percent = Thumbnails::kPercent;
            thumbPainter_->add({row, z});
        });
        thumbs_->setParent(this);
        strip_ = new QListView;
        strip_->setObjectName(QStringLiteral("thumbnails"));
        strip_->setModel(thumbs_);
        strip_->setViewMode(QListView::IconMode);
        strip_->setFlow(QListView::TopToBottom);
        strip_->setWrapping(false);
        strip_->setMovement(QListView::Static);
        strip_->setUniformItemSizes(true);
        strip_->setIconSize(thumb);
        // Room around each thumbnail for its frame and, below it, its page number.
        const QSize grid(thumb.width() + 28, thumb.height() + 8 + 2 * strip_->fontMetrics().height());
        strip_->setGridSize(grid);
        strip_->setFixedWidth(grid.width() + strip_->verticalScrollBar()->sizeHint().width() + 4);
        strip_->setSelectionMode(QAbstractItemView::SingleSelection);
        strip_->setFocusPolicy(Qt::NoFocus);
        connect(strip_, &QListView::clicked, this, [this](const QModelIndex& i) { go(static_cast<std::size_t>(i.row())); });
        auto* row = new QHBoxLayout;
        row->addWidget(strip_);

        area_ = new QScrollArea;
        area_->setObjectName(QStringLiteral("pageArea"));
        area_->setAlignment(Qt::AlignCenter);
        area_->setBackgroundRole(QPalette::Dark);
        area_->setFocusPolicy(Qt::StrongFocus);
        page_ = new QLabel;
        page_->setObjectName(QStringLiteral("page"));
        page_->setAlignment(Qt::AlignCenter);
        page_->setBackgroundRole(QPalette::Base);
        page_->setAutoFillBackground(true);
        area_->setWidget(page_);
        area_->setWidgetResizable(false);
        area_->viewport()->installEventFilter(this);
        row->addWidget(area_, 1);
        v->addLayout(row, 1);

        auto key = [this](QKeySequence k, auto&& act) {
            auto* s = new QShortcut(k, this);
            connect(s, &QShortcut::activated, this, act);
        };
        key(QKeySequence(Qt::Key_PageDown), [this] { go(shown_ + 1); });
        key(QKeySequence(Qt::Key_PageUp), [this] { go(shown_ > 0 ? shown_ - 1 : 0); });
        key(QKeySequence(Qt::Key_Home), [this] { go(0); });
        key(QKeySequence(Qt::Key_End), [this] { go(count_ - 1); });
        key(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { print(); });
        onEscape = [this] { finish(0, false); };

        // Back on the window's thread. The painter stops before the window goes, and a drawn page
        // still waiting for the window then goes with it.
        painter_ = std::make_unique<Painter>(pages.files, [this](Drawn d) {
            QMetaObject::invokeMethod(this, [this, d = std::move(d)]() mutable { drawn(std::move(d)); }, Qt::QueuedConnection);
        });
        // As tall as the screen leaves room for (the title bar included), never beyond it: a
        // fitted page is then all in view.
        const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 900, 1000);
        resize(std::min(900, room.width() - kFrameRoom), std::min(1000, room.height() - kFrameRoom));
        area_->setFocus();
        showPage();
    }
    ~PreviewWindow() override {
        painter_.reset();
        thumbPainter_.reset();
    }

    bool finished() const { return done_; }
    std::size_t shownPage() const { return shown_; }
    int answer() const { return answer_; }
    bool extraUsed() const { return extra_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == area_->viewport() && e->type() == QEvent::Wheel) {
            auto* w = static_cast<QWheelEvent*>(e);
            if (w->modifiers() & Qt::ControlModifier) {
                const int dy = w->angleDelta().y();
                if (dy != 0) zoomBy(dy > 0 ? 1.25 : 1 / 1.25);
                return true;
            }
        }
        if (o == area_->viewport() && e->type() == QEvent::Resize && zoom_.fit != Fit::Percent) {
            QMetaObject::invokeMethod(this, [this] { showPage(); }, Qt::QueuedConnection);
        }
        return PromptWindow::eventFilter(o, e);
    }

private:
    // The system's print dialog: printer, copies, collation and the pages. Printed: the queue
    // holds the pages chosen, in their order, with the destination, and the report the copies and
    // collation, so that the report's own HandleCopies and FlushPreview print them. Cancelled:
    // the preview stays.
    void print() {
        const std::optional<PrintChoice> c = askPrint();
        if (!c) return;
        std::vector<std::string> files;
        files.reserve(c->pages.size());
        for (std::size_t i : c->pages) files.push_back(pages_.files[i]);
        pages_.files = std::move(files);
        pages_.printer = c->printer;
        report_.setCopies(c->copies);
        report_.setCollate(c->collate);
        finish(1, false);
    }
    std::optional<PrintChoice> askPrint() {
        const int last = static_cast<int>(std::min<std::size_t>(count_, INT_MAX));
        QPrinter printer;
        if (const std::string configured = settings().printer; !configured.empty()) printer.setPrinterName(qs(configured));
        printer.setCopyCount(std::max(1, report_.copies()));
        printer.setCollateCopies(report_.collate());
        printer.setFromTo(1, last);  // the page range's bounds: a range outside them is refused
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("preview.print"));
        dialog.setWindowTitle(QStringLiteral("Print"));
        // The report's own PDF is its extra button; printing goes to a printer or the spool folder.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        dialog.setMinMax(1, last);
        // The pages go to the printer as one PDF with its own page sizes: the dialog's colour and
        // duplex options would not reach it, so they are not offered.
        if (auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs")))
            if (QWidget* options = dialog.findChild<QWidget*>(QStringLiteral("optionsTab")))
                if (const int at = tabs->indexOf(options); at >= 0) tabs->setTabVisible(at, false);
        // Nor are the printer's Properties (paper, orientation, margins, pages per sheet, the CUPS
        // job options): they set up Qt's own printing, and the dialog keeps the pages per sheet
        // and job options only for it. Offered, they would do nothing (and their Alt+P would
        // clash with Print's). The dialog shows the button again whenever it updates its printer,
        // so it goes into a box that is never shown.
        auto* unused = new QWidget(&dialog);
        unused->hide();
        for (QPushButton* b : dialog.findChildren<QPushButton*>(QStringLiteral("properties"))) b->setParent(unused);
        kel::ui::desktop::markShown(dialog);
        const bool accepted = dialog.exec() == QDialog::Accepted;

        PrintChoice c;
        c.copies = std::max(1, printer.copyCount());
        c.collate = printer.collateCopies();
        c.printer = kel::ui::desktop::ss(printer.printerName());
        if (printer.printRange() == QPrinter::CurrentPage) {
            c.pages.push_back(shown_);
        } else if (printer.printRange() == QPrinter::PageRange) {
            for (const QPageRanges::Range& r : printer.pageRanges().toRangeList())
                for (int p = std::max(1, r.from); p <= std::min(last, r.to); ++p) c.pages.push_back(static_cast<std::size_t>(p - 1));
        } else {
            c.pages.resize(count_);
            std::iota(c.pages.begin(), c.pages.end(), std::size_t{0});
        }
        // Odd or even pages (of the report's numbering) and the reverse order.
        if (auto* set = dialog.findChild<QComboBox*>(QStringLiteral("pageSetCombo")); set != nullptr && set->currentIndex() > 0) {
            const std::size_t keep = set->currentIndex() == 1 ? 0 : 1;  // 0-based: odd pages are 0, 2, ...
            std::erase_if(c.pages, [keep](std::size_t p) { return p % 2 != keep; });
        }
        if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(c.pages.begin(), c.pages.end());
        record(c, accepted);
        if (!accepted) return std::nullopt;
        if (c.pages.empty()) {
            QMessageBox::information(this, QStringLiteral("Print"), QStringLiteral("The pages chosen hold no page of the report."));
            return std::nullopt;
        }
        return c;
    }
    // The dialog and its answer in the transcript, as a dialog of the other interfaces.
    void record(const PrintChoice& c, bool accepted) {
        kel::ui::Dialog d;
        d.id = "preview.print";
        d.caption = "Print";
        d.buttonTexts = "&Print|&Cancel";
        d.defaultButton = 1;
        auto field = [&](const char* name, kel::ui::Field::Kind kind, std::string initial) {
            kel::ui::Field f;
            f.name = f.label = name;
            f.kind = kind;
            f.value = std::move(initial);
            d.fields.push_back(std::move(f));
        };
        std::vector<std::size_t> all(count_);
        std::iota(all.begin(), all.end(), std::size_t{0});
        field("Printer", kel::ui::Field::Kind::Text, settings().printer);
        field("Copies", kel::ui::Field::Kind::Number, std::to_string(std::max(1, report_.copies())));
        field("Collate", kel::ui::Field::Kind::Check, report_.collate() ? "1" : "0");
        field("Pages", kel::ui::Field::Kind::Text, rangesText(all));
        kel::ui::DialogAnswer a;
        a.button = accepted ? 1 : 2;
        a.fields = {{"Printer", c.printer}, {"Copies", std::to_string(c.copies)}, {"Collate", c.collate ? "1" : "0"},
                    {"Pages", rangesText(c.pages)}};
        desktop_.recordAnswer(d, a);
    }
    void finish(int answer, bool extra) {
        answer_ = answer;
        extra_ = extra;
        done_ = true;
    }
    void go(std::size_t index) {
        index = std::min(index, count_ - 1);
        if (index == shown_) return;
        shown_ = index;
        showPage();
    }
    void setFit(Fit fit) {
        zoom_.fit = fit;
        showPage();
    }
    void setPercent(double percent) {
        zoom_.fit = Fit::Percent;
        zoom_.percent = std::clamp(percent, kMinPercent, kMaxPercent);
        showPage();
    }
    void zoomBy(double factor) {
        // From what shows now: a fitted page zooms from its fitted size.
        const double now = shownDpi_ > 0 ? shownDpi_ * 100 / kScreenDpi : zoom_.percent;
        setPercent(std::round(now * factor));
    }
    Zoom effectiveZoom() const {
        Zoom z = zoom_;
        if (z.fit == Fit::Percent) {
            z.roomWidth = z.roomHeight = 0;
        } else {
            // The room the page fits in: the view less a margin, and no scroll bar for Fit Page.
            const QSize room = area_->maximumViewportSize();
            z.roomWidth = std::max(1, room.width() - 16 - (z.fit == Fit::Width ? area_->verticalScrollBar()->sizeHint().width() : 0));
            z.roomHeight = std::max(1, room.height() - 16);
        }
        return z;
    }
    const Drawn* kept(std::size_t index, const Zoom& z) const {
        for (const Drawn& d : kept_)
            if (d.index == index && d.zoom == z) return &d;
        return nullptr;
    }
    void showPage() {
        const Zoom z = effectiveZoom();
        number_->blockSignals(true);
        number_->setValue(static_cast<int>(shown_ + 1));
        number_->blockSignals(false);
        pageOf_->setText(QStringLiteral("Page %1 of %2").arg(shown_ + 1).arg(count_));
        const QModelIndex at = thumbs_->index(static_cast<int>(shown_));
        strip_->setCurrentIndex(at);
        strip_->scrollTo(at, QAbstractItemView::PositionAtCenter);
        if (const Drawn* d = kept(shown_, z)) {
            put(*d);
        } else {
            setProperty("kel.page", 0);
            page_->setPixmap(QPixmap());
            page_->setText(QStringLiteral("Drawing page %1...").arg(shown_ + 1));
            page_->adjustSize();
        }
        std::vector<std::pair<std::size_t, Zoom>> wishes;
        if (!kept(shown_, z)) wishes.emplace_back(shown_, z);
        if (shown_ + 1 < count_ && !kept(shown_ + 1, z)) wishes.emplace_back(shown_ + 1, z);
        if (shown_ > 0 && !kept(shown_ - 1, z)) wishes.emplace_back(shown_ - 1, z);
        painter_->want(std::move(wishes));
    }
    void put(const Drawn& d) {
        if (d.error.isEmpty()) {
            page_->setText(QString());
            page_->setPixmap(QPixmap::fromImage(d.image));
        } else {
            page_->setPixmap(QPixmap());
            page_->setText(QStringLiteral("Page %1 cannot be shown: %2").arg(d.index + 1).arg(d.error));
        }
        page_->adjustSize();
        shownDpi_ = d.dpi;
        zoomText_->setText(d.dpi > 0 ? QStringLiteral("%1%").arg(std::lround(d.dpi * 100 / kScreenDpi)) : QString());
        setProperty("kel.dpi", d.dpi);
        setProperty("kel.page", static_cast<qulonglong>(d.index + 1));
    }
    void drawn(Drawn d) {
        kept_.push_front(std::move(d));
        while (kept_.size() > kKeptPages) kept_.pop_back();
        const Drawn& now = kept_.front();
        if (now.index == shown_ && now.zoom == effectiveZoom()) put(now);
    }

    kel::re::PageQueue& pages_;
    kel::re::Report& report_;
    kel::ui::Desktop& desktop_;
    const std::size_t count_;
    std::size_t shown_;
    Zoom zoom_;
    double shownDpi_ = 0;
    std::list<Drawn> kept_;
    std::unique_ptr<Painter> painter_;
    std::unique_ptr<Painter> thumbPainter_;
    Thumbnails* thumbs_ = nullptr;
    QListView* strip_ = nullptr;
    QSpinBox* number_ = nullptr;
    QLabel* pageOf_ = nullptr;
    QLabel* zoomText_ = nullptr;
    QScrollArea* area_ = nullptr;
    QLabel* page_ = nullptr;
    bool done_ = false;
    int answer_ = 0;
    bool extra_ = false;
};

}  // namespace

std::optional<int> showPreviewWindow(kel::re::PageQueue& pages, int startPage, kel::re::Report& report,
                                     const PreviewOptions& options, bool& extraButtonUsed) {
    auto* desktop = dynamic_cast<kel::ui::Desktop*>(&kel::ui::current());
    if (desktop == nullptr) return std::nullopt;
    extraButtonUsed = false;
    if (pages.empty()) return 0;
    // The previewer is a window of its own: a wizard's window kept open goes, as for another dialog.
    desktop->closeWindows();
    int answer = 0;
    std::size_t shown = 0;
    const std::size_t count = pages.files.size();
    const std::size_t start = startPage > 0 ? static_cast<std::size_t>(startPage) - 1 : 0;
    kel::ui::desktop::onGuiThread([&] {
        PreviewWindow w(pages, report, start, options, *desktop);
        kel::ui::desktop::markShown(w);
        w.show();
        w.activateWindow();
        QEventLoop loop;
        while (!w.finished()) loop.processEvents(QEventLoop::WaitForMoreEvents);
        w.hide();
        answer = w.answer();
        extraButtonUsed = w.extraUsed();
        shown = w.shownPage();
    });
    // The transcript says what was chosen, as the scripted previewer's does: Print 1, Close 2,
    // the extra button 3, with the page shown last.
    kel::ui::Message m = previewQuestion(count, options);
    const std::string caption = report.caption().empty() ? std::string("Print Preview") : report.caption();
    m.text = std::to_string(count) + " page(s) of " + caption + "|Page " + std::to_string(shown + 1) + " of " + std::to_string(count);
    desktop->recordAnswer(m, answer == 0 ? 2 : (extraButtonUsed ? 3 : 1));
    return answer;
}

void useDesktopPreviewer() { setWindowPreviewer(&showPreviewWindow); }

}  // namespace kel::preview
