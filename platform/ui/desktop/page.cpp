// A dialog's page: drawn from its window layout when it names one, else as a plain form; a tagged
// list it carries as a table.
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/reportengine/layout.h"
#include "platform/ui/desktop/desktop_impl.h"
#include "platform/ui/prompt_json.h"
#include "platform/runtime/picture.h"
#include "platform/ui/tagged_list.h"

namespace kel::ui::desktop {

Scale scaleOf(const QFont& font) {
    QFontMetrics fm(font);
    Scale s;
    s.x = std::max(1.0, fm.averageCharWidth() / 4.0);
    s.y = std::max(1.0, fm.height() / 8.0);
    return s;
}

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isNumberText(const QString& v) {
    bool ok = false;
    v.trimmed().toDouble(&ok);
    return ok;
}

// ---- the tagged list as a table ------------------------------------------------------------

class ListModel : public QAbstractTableModel {
public:
    explicit ListModel(const TaggedList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(list_.rows().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(list_.columns().size() + 1);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const auto row = static_cast<std::size_t>(index.row());
        if (row >= list_.rows().size()) return {};
        if (index.column() == 0) {
            if (role == Qt::DisplayRole) return list_.tagged(row) ? QStringLiteral("\u2714") : QString();
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            if (role == Qt::ToolTipRole) return QStringLiteral("Click to tag or untag");
            return {};
        }
        const auto col = static_cast<std::size_t>(index.column() - 1);
        if (role == Qt::DisplayRole) {
            const auto& cells = list_.rows()[row].cells;
            return col < cells.size() ? qs(cells[col]) : QString();
        }
        if (role == Qt::TextAlignmentRole && col < list_.columns().size() && list_.columns()[col].numeric)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section == 0) return QStringLiteral("Tag");
        const auto col = static_cast<std::size_t>(section - 1);
        return col < list_.columns().size() ? qs(list_.columns()[col].heading) : QVariant();
    }

private:
    const TaggedList& list_;
};

// The button texts of the eight actions, with their letters.
const char* const kActionTexts[] = {"&Tag", "&Untag", "&Flip", "&Prev Tag", "Tag &All", "Unta&g All", "F&lip All", "&Next Tag"};

struct FieldWidget {
    const Field* field;
    QWidget* widget;
    std::function<std::string()> value;
};

}  // namespace

// The dialog's tagged list into `flow`: the locator, the table, the eight actions on buttons and
// the owner's own, the context menu; each answers the page through `listAnswer`.
static QTableView* addTaggedList(PromptWindow& window, const Dialog& d, QBoxLayout* flow, const QFont& font, const Scale& sc,
                          const std::function<void(std::map<std::string, std::string>)>& listAnswer) {
    QTableView* table = nullptr;
    const TaggedList& list = *d.list;
    auto* locRow = new QHBoxLayout;
    auto* locLabel = new QLabel(qs("Locate (" + list.locatorHeading() + "):"));
    auto* locator = new QLineEdit;
    locator->setObjectName(QStringLiteral("locator"));
    locLabel->setBuddy(locator);
    locRow->addWidget(locLabel);
    locRow->addWidget(locator, 1);
    flow->addLayout(locRow);

    table = new QTableView;
    table->setObjectName(QStringLiteral("list"));
    auto* model = new ListModel(list, table);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->setColumnWidth(0, int(19 * sc.x));
    // A column as wide as the characters it shows (or its heading).
    const QFontMetrics fm(font);
    for (std::size_t c = 0; c < list.columns().size(); ++c) {
        const int count = static_cast<int>(std::clamp<std::size_t>(list.columns()[c].width, 4, 40));
        const int chars = fm.horizontalAdvance(QString(count, QLatin1Char('0'))) + 12;
        const int heading = fm.horizontalAdvance(qs(list.columns()[c].heading)) + 16;
        table->setColumnWidth(static_cast<int>(c + 1), std::max(chars, heading));
    }
    // The sorted column's indicator.
    const std::string order = list.sortOrder();
    if (!order.empty()) {
        const bool desc = order.size() > 5 && order.substr(order.size() - 5) == " desc";
        const std::string col = desc ? order.substr(0, order.size() - 5) : order;
        for (std::size_t c = 0; c < list.columns().size(); ++c)
            if (list.columns()[c].heading == col || list.columns()[c].field == col) {
                table->horizontalHeader()->setSortIndicatorShown(true);
                table->horizontalHeader()->setSortIndicator(static_cast<int>(c + 1), desc ? Qt::DescendingOrder : Qt::AscendingOrder);
            }
    }
    if (!list.rows().empty()) {
        table->selectRow(static_cast<int>(list.highlight()));
        table->scrollTo(model->index(static_cast<int>(list.highlight()), 0), QAbstractItemView::PositionAtCenter);
    }
    auto currentRow = [table, &list]() -> std::string {
        if (list.rows().empty()) return "0";
        QModelIndexList sel = table->selectionModel()->selectedRows();
        int r = sel.isEmpty() ? static_cast<int>(list.highlight()) : sel.front().row();
        return std::to_string(r + 1);
    };
    auto act = [listAnswer, currentRow](const std::string& action, const std::string& from) {
        listAnswer({{"Row", currentRow()}, {"Action", action}, {"From", from}});
    };
    QObject::connect(table, &QTableView::clicked, table, [listAnswer](const QModelIndex& i) {
        if (i.column() == 0)
            listAnswer({{"Row", std::to_string(i.row() + 1)}, {"Action", "Click Tag Column"}, {"From", "Button"}});
    });
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table, [&list, listAnswer, currentRow](int section) {
        if (section == 0) return;  // the tag column is not sorted
        const std::string heading = list.columns()[static_cast<std::size_t>(section - 1)].heading;
        std::string order = list.sortOrder() == heading ? heading + " desc" : heading;
        listAnswer({{"Sort", order}, {"Row", currentRow()}});
    });
    // The locator searches as the user types; the page that follows keeps its text and focus.
    const QString kept = window.property("kel.locator").toString();
    window.setProperty("kel.locator", QVariant());
    if (!kept.isEmpty()) locator->setText(kept);
    QObject::connect(locator, &QLineEdit::textEdited, locator, [listAnswer, &window](const QString& t) {
        window.setProperty("kel.locator", t);
        if (!t.isEmpty()) listAnswer({{"Locate", ss(t)}});
    });
    flow->addWidget(table, 1);

    // The eight actions on buttons, in two rows, then the owner's own.
    auto* grid = new QVBoxLayout;
    std::vector<std::string> names = TaggedList::ActionNames();
    QMenu* menu = new QMenu(table);
    menu->setObjectName(QStringLiteral("tagmenu"));
    for (int rowNo = 0; rowNo < 2; ++rowNo) {
        auto* row = new QHBoxLayout;
        for (int i = rowNo * 4; i < rowNo * 4 + 4; ++i) {
            auto* b = new QPushButton(QString::fromLatin1(kActionTexts[i]));
            b->setObjectName(qs("action:" + names[static_cast<std::size_t>(i)]));
            b->setAutoDefault(false);
            b->setEnabled(list.buttonsEnabled());
            const std::string name = names[static_cast<std::size_t>(i)];
            QObject::connect(b, &QPushButton::clicked, b, [act, name] { act(name, "Button"); });
            row->addWidget(b);
        }
        grid->addLayout(row);
    }
    // The owner's own actions on the list (Load Tags, Save Tags): buttons after the eight.
    for (const Field& f : d.fields) {
        if (f.name != "Action") continue;
        auto* row = new QHBoxLayout;
        for (const std::string& o : f.options) {
            if (o.empty() || o == "Click Tag Column" || std::find(names.begin(), names.end(), o) != names.end()) continue;
            auto* b = new QPushButton(qs(o));
            b->setObjectName(qs("action:" + o));
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, b, [act, o] { act(o, "Button"); });
            row->addWidget(b);
        }
        row->addStretch();
        grid->addLayout(row);
    }
    // The context menu: three groups, each item doing what its button does.
    const int groups[][2] = {{0, 3}, {4, 7}, {3, 4}};
    const int order8[] = {0, 1, 2, 4, 5, 6, 3, 7};
    int k = 0;
    for (int g = 0; g < 3; ++g) {
        menu->addSeparator();
        const int count = g == 2 ? 2 : 3;
        for (int j = 0; j < count; ++j, ++k) {
            const std::string name = names[static_cast<std::size_t>(order8[k])];
            QAction* a = menu->addAction(QString::fromLatin1(kActionTexts[order8[k]]));
            a->setObjectName(qs("menu:" + name));
            a->setEnabled(list.buttonsEnabled());
            QObject::connect(a, &QAction::triggered, table, [act, name] { act(name, "Menu"); });
        }
    }
    (void)groups;
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [table, menu](const QPoint& p) {
        QModelIndex i = table->indexAt(p);
        if (i.isValid()) table->selectRow(i.row());
        menu->popup(table->viewport()->mapToGlobal(p));
    });
    flow->addLayout(grid);
    return table;
}

// ---- a dialog drawn from a window layout with pages, radio groups and drop lists ----------

namespace {

using kel::re::WindowControl;
using kel::re::WindowControlKind;

// A layout text as shown: '&' marks a letter, "&&" stands for '&' itself.
std::string shownText(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size() && t[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (t[i] != '&') {
            out += t[i];
        }
    }
    return trimmed(out);
}

QString shownTextOf(const QString& t) { return qs(shownText(ss(t))); }

std::string squeezed(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return upper(s);
}

// The layout's button that stands for a dialog button: its text, or its label naming it
// ("?CALENDAR" for "Calendar", "?LOOKUPFILE" for "Lookup", "?BUTTONSETDATERANGE" for "Set Date Range").
bool buttonStandsFor(const WindowControl& c, const std::string& plain) {
    if (upper(shownText(c.text)) == upper(plain)) return true;
    std::string key = upper(c.label);
    if (!key.empty() && key[0] == '?') key.erase(0, 1);
    if (key.rfind("BUTTON", 0) == 0 && key.size() > 6) key.erase(0, 6);
    const std::string want = squeezed(plain);
    return !want.empty() && key.rfind(want, 0) == 0;
}

// Whether a radio shows the option `o`: by its value, its text, or a text that begins with the
// option's words ("Default -  includes all ..." for "Default").
bool radioShows(const WindowControl& r, const std::string& o) {
    if (o.empty()) return false;
    if (!r.value.empty() && r.value == o) return true;
    const std::string t = shownText(r.text);
    if (t == o) return true;
    return t.size() > o.size() && t.compare(0, o.size(), o) == 0 && !std::isalnum(static_cast<unsigned char>(t[o.size()]));
}

}  // namespace

// True when the layout holds controls only a layout page draws (pages, radios, drop lists,
// static texts): the dialog is then drawn from it control by control.
// The page's "Apply" button, which a tagged list's actions press (0: the page has none).
static unsigned applyButton(const std::vector<Button>& buttons) {
    unsigned value = 0;
    for (const Button& b : buttons)
        if (trimmed(plainLabel(b.label)) == "Apply") value = b.value;
    return value;
}

// What a tagged list's action answers: the page at once, as its "Apply" button, with every
// field's value and the list's own fields over them.
static std::function<void(std::map<std::string, std::string>)> listAnswer(const Dialog& d, PageHooks hooks, unsigned applyValue,
                                                                          const std::vector<FieldWidget>* fieldsState) {
    return [&d, hooks, applyValue, fieldsState](std::map<std::string, std::string> listFields) {
        PageResult r;
        r.button = applyValue;
        r.fields = detail::initialFields(d);
        for (const FieldWidget& fw : *fieldsState) r.fields[fw.field->name] = fw.value();
        for (auto& [k, v] : listFields) r.fields[k] = v;
        hooks.pressed(r);
    };
}

// What a page's button answers: any button but the page's cancel (`esc`, 0 for none) first
// checks every field (a number field's text, the field's own check) and, at the first refusal,
// says why under the page and puts the focus there instead of answering; the answer carries the
// value of every field.
static std::function<void(unsigned)> pressAnswer(const Dialog& d, PageHooks hooks, const std::vector<FieldWidget>* fieldsState,
                                                 QLabel* status, unsigned esc) {
    return [&d, hooks, fieldsState, status, esc](unsigned value) {
        PageResult r;
        r.button = value;
        r.fields = detail::initialFields(d);
        if (value != esc || esc == 0) {
            for (const FieldWidget& fw : *fieldsState) {
                const std::string v = fw.value();
                std::string why;
                if (fw.field->kind == Field::Kind::Number && !isNumberText(qs(v)) && !trimmed(v).empty())
                    why = "\"" + v + "\" is not a number";
                else if (fw.field->check)
                    why = fw.field->check(v);
                if (!why.empty()) {
                    status->setText(qs((fw.field->label.empty() ? fw.field->name : fw.field->label) + " " + why));
                    status->show();
                    fw.widget->setFocus();
                    return;
                }
            }
        }
        for (const FieldWidget& fw : *fieldsState) r.fields[fw.field->name] = fw.value();
        hooks.pressed(r);
    };
}

static bool drawsPages(const kel::re::WindowLayout& layout) {
    for (const WindowControl& c : layout.controls)
        switch (c.kind) {
        case WindowControlKind::Sheet:
        case WindowControlKind::Tab:
        case WindowControlKind::Option:
        case WindowControlKind::List:
        case WindowControlKind::Group:
        case WindowControlKind::Browse:
        case WindowControlKind::Prompt: return true;
        default: break;
        }
    return false;
}

static unsigned buildLayoutPage(PromptWindow& window, const Dialog& d, const kel::re::WindowLayout& layout,
                                const std::string& refusal, PageHooks hooks) {
    const QFont font(qs(layout.font.name), layout.font.size);
    window.setFont(font);
    const Scale sc = scaleOf(font);
    auto rect = [&](const WindowControl& c, int minHeight = 0) {
        return QRect(int(c.x * sc.x), int(c.y * sc.y), int(c.width * sc.x), int(std::max(c.height, minHeight) * sc.y));
    };
    window.setFixedSize(int(layout.width * sc.x), int(layout.height * sc.y));

    const Message asMessage = detail::buttonsAsMessage(d);
    const std::vector<Button> buttons = buttonsOf(asMessage);
    const unsigned def = defaultButtonOf(asMessage);
    const unsigned esc = escapeButton(asMessage, buttons);

    std::vector<std::string> lines = linesOf(d.text);
    auto pageShown = [&](const WindowControl& c) {
        return c.page.empty() || std::find(d.windowPages.begin(), d.windowPages.end(), c.page) != d.windowPages.end();
    };
    auto shownNow = [&](const WindowControl& c) {
        if (!pageShown(c)) return false;
        if (c.hidden && std::find(d.windowShown.begin(), d.windowShown.end(), c.label) == d.windowShown.end()) return false;
        return true;
    };
    auto textOfControl = [&](const WindowControl& c) -> std::string {
        if (auto it = d.windowTexts.find(c.label); it != d.windowTexts.end()) return it->second;
        // The step title and text open the dialog's text (the other UIs show it whole).
        if (c.label == "?STEPTITLESTRING" && !lines.empty()) return lines[0];
        if (c.label == "?STEPINFOSTRING" && lines.size() > 1) return lines[1];
        return shownText(c.text);
    };
    const bool listFields = d.list != nullptr;
    auto isListField = [&](const Field& f) {
        return listFields && (f.name == "Sort" || f.name == "Locate" || f.name == "Row" || f.name == "Action" || f.name == "From");
    };
    auto fieldOf = [&](const std::string& label) -> const Field* {
        for (const Field& f : d.fields)
            if (!isListField(f) && "?" + upper(f.name) == upper(label)) return &f;
        return nullptr;
    };

    auto* fieldsState = new std::vector<FieldWidget>();  // deleted with the page (see below)
    std::vector<QWidget*> tabOrder;                       // the layout's order
    std::set<const Field*> drawn;
    auto* status = new QLabel(&window);
    status->setObjectName(QStringLiteral("status"));
    status->setStyleSheet(QStringLiteral("color: #b00000"));
    status->setWordWrap(true);
    status->setText(qs(refusal));
    status->setVisible(!refusal.empty());

    // ---- the controls, in the layout's order ----
    std::map<unsigned, QPushButton*> pressButtons;
    std::set<unsigned> placedButtons;
    std::vector<std::pair<const WindowControl*, QPushButton*>> layoutButtons;
    QWidget* listArea = nullptr;
    int buttonsTop = 0;
    for (const WindowControl& c : layout.controls) {
        if (c.kind == WindowControlKind::Button && c.page.empty()) buttonsTop = buttonsTop == 0 ? c.y : std::min(buttonsTop, c.y);
        if (!shownNow(c) && c.kind != WindowControlKind::Button && c.kind != WindowControlKind::Radio) {
            // A field whose control the page hides keeps its value and shows nowhere else.
            if (pageShown(c))
                if (const Field* f = fieldOf(c.label)) drawn.insert(f);
            continue;
        }
        switch (c.kind) {
        case WindowControlKind::String:
        case WindowControlKind::Prompt: {
            auto* l = new QLabel(qs(textOfControl(c)), &window);
            if (!c.label.empty()) l->setObjectName(qs(c.label));
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(c.height > 12);
            l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            if (c.label == "?STEPTITLESTRING") {
                QFont bold = font;
                bold.setBold(true);
                l->setFont(bold);
            }
            l->setGeometry(rect(c));
            break;
        }
        case WindowControlKind::Sheet: {
            auto* f = new QFrame(&window);
            f->setObjectName(qs(c.label));
            f->setFrameShape(QFrame::StyledPanel);
            f->setGeometry(rect(c));
            break;
        }
        case WindowControlKind::Group: {
            auto* g = new QGroupBox(qs(shownText(c.text)), &window);
            g->setObjectName(qs(c.label));
            g->setEnabled(!c.disabled);
            g->setGeometry(rect(c));
            break;
        }
        case WindowControlKind::Browse:
            if (d.list != nullptr && listArea == nullptr) {
                listArea = new QWidget(&window);
                listArea->setObjectName(qs(c.label));
                listArea->setGeometry(rect(c));
            }
            break;
        case WindowControlKind::Entry:
        case WindowControlKind::Check:
        case WindowControlKind::List: {
            const Field* f = fieldOf(c.label);
            if (f == nullptr || drawn.count(f)) break;
            drawn.insert(f);
            QWidget* w = nullptr;
            std::function<std::string()> value;
            if (c.kind == WindowControlKind::Check || f->kind == Field::Kind::Check) {
                auto* b = new QCheckBox(qs(c.text.empty() ? f->label : c.text), &window);
                b->setChecked(f->value == "1");
                value = [b] { return std::string(b->isChecked() ? "1" : "0"); };
                w = b;
            } else if (f->kind == Field::Kind::Choice) {
                auto* b = new QComboBox(&window);
                for (const std::string& o : f->options) b->addItem(qs(o));
                auto it = std::find(f->options.begin(), f->options.end(), f->value);
                if (it != f->options.end()) b->setCurrentIndex(static_cast<int>(it - f->options.begin()));
                value = [b, f] {
                    const int i = b->currentIndex();
                    return i >= 0 && static_cast<std::size_t>(i) < f->options.size() ? f->options[static_cast<std::size_t>(i)] : f->value;
                };
                w = b;
            } else if (c.height > 14 && !f->secret) {
                // An entry field taller than a line holds lines of text (a note).
                auto* e = new QPlainTextEdit(qs(f->value), &window);
                e->setTabChangesFocus(true);
                value = [e] { return ss(e->toPlainText()); };
                w = e;
            } else {
                auto* e = new QLineEdit(qs(f->value), &window);
                if (f->secret) e->setEchoMode(QLineEdit::Password);
                if (!c.picture.empty()) {
                    const kel::rt::Picture pic = kel::rt::Picture::parse(c.picture);
                    e->setMaxLength(std::max(pic.width(), static_cast<int>(f->value.size())));
                    if (pic.kind() == kel::rt::PictureKind::Number) e->setAlignment(Qt::AlignRight);
                }
                value = [e] { return ss(e->text()); };
                w = e;
            }
            w->setObjectName(qs("field:" + f->name));
            w->setGeometry(rect(c, 10));
            fieldsState->push_back({f, w, value});
            tabOrder.push_back(w);
            break;
        }
        case WindowControlKind::Option: {
            const Field* f = fieldOf(c.label);
            if (f == nullptr || drawn.count(f) || f->kind != Field::Kind::Choice) break;
            drawn.insert(f);
            // A group with a caption is framed; one without is only where its radios are.
            QWidget* box = c.text.empty() ? new QWidget(&window) : new QGroupBox(qs(shownText(c.text)), &window);
            if (c.text.empty()) box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setObjectName(qs("field:" + f->name));
            box->setGeometry(rect(c));
            // The radios of the group: each shows the option it names; when the owner gave the
            // options texts of its own (as many as the radios left), they take them in order.
            std::vector<const WindowControl*> radios;
            for (const WindowControl& r : layout.controls)
                if (r.kind == WindowControlKind::Radio && r.radioGroup() == c.label && pageShown(r)) radios.push_back(&r);
            std::map<const WindowControl*, std::string> optionOf;
            std::set<std::string> taken;
            for (const WindowControl* r : radios)
                for (const std::string& o : f->options)
                    if (!taken.count(o) && radioShows(*r, o)) {
                        optionOf[r] = o;
                        taken.insert(o);
                        break;
                    }
            std::vector<const WindowControl*> freeRadios;
            std::vector<std::string> freeOptions;
            for (const WindowControl* r : radios)
                if (!optionOf.count(r)) freeRadios.push_back(r);
            for (const std::string& o : f->options)
                if (!taken.count(o)) freeOptions.push_back(o);
            const bool ownTexts = !freeRadios.empty() && freeRadios.size() == freeOptions.size();
            if (ownTexts)
                for (std::size_t i = 0; i < freeRadios.size(); ++i) optionOf[freeRadios[i]] = freeOptions[i];
            auto* group = new QButtonGroup(box);
            std::vector<std::pair<QRadioButton*, std::string>> shown;
            for (const WindowControl* r : radios) {
                auto it = optionOf.find(r);
                if (it == optionOf.end()) continue;
                const bool replaced = std::find(freeRadios.begin(), freeRadios.end(), r) != freeRadios.end();
                const QString text = replaced ? qs(it->second) : qs(r->text);
                auto* rb = new QRadioButton(&window);
                rb->setObjectName(qs("field:" + f->name + "=" + it->second));
                rb->setGeometry(rect(*r, 10));
                if (r->height > 12) {
                    // A text of several lines: wrapped in a label beside the radio.
                    rb->setAccessibleName(text);
                    const QRect whole = rect(*r);
                    const int mark = QFontMetrics(font).height() + 6;
                    rb->setGeometry(whole.x(), whole.y(), mark, QFontMetrics(font).height() + 2);
                    auto* l = new QLabel(shownTextOf(text), &window);
                    l->setObjectName(qs("text:" + f->name + "=" + it->second));
                    l->setWordWrap(true);
                    l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
                    l->setGeometry(whole.x() + mark, whole.y() + 1, whole.width() - mark, whole.height());
                    l->setBuddy(rb);
                } else {
                    rb->setText(text);
                }
                rb->setChecked(it->second == f->value);
                group->addButton(rb);
                shown.emplace_back(rb, it->second);
                tabOrder.push_back(rb);
            }
            // Tab reaches the group at its chosen radio (the first when none is); the arrow keys
            // move between its radios.
            auto tabStop = [shown] {
                bool any = false;
                for (const auto& [rb, o] : shown) any = any || rb->isChecked();
                for (std::size_t i = 0; i < shown.size(); ++i)
                    shown[i].first->setFocusPolicy(shown[i].first->isChecked() || (!any && i == 0) ? Qt::StrongFocus : Qt::ClickFocus);
            };
            tabStop();
            QObject::connect(group, &QButtonGroup::buttonToggled, box, [tabStop](QAbstractButton*, bool) { tabStop(); });
            auto value = [shown, f] {
                for (const auto& [rb, o] : shown)
                    if (rb->isChecked()) return o;
                return f->value;
            };
            fieldsState->push_back({f, box, value});
            break;
        }
        case WindowControlKind::Button: {
            // A dialog button this control stands for, not placed yet.
            const Button* match = nullptr;
            if (pageShown(c))
                for (const Button& b : buttons) {
                    const std::string plain = trimmed(plainLabel(b.label));
                    if (placedButtons.count(b.value) || (d.list != nullptr && plain == "Apply")) continue;
                    if (buttonStandsFor(c, plain)) {
                        match = &b;
                        break;
                    }
                }
            if (match == nullptr) {
                if (shownNow(c)) layoutButtons.emplace_back(&c, nullptr);
                break;
            }
            // The dialog's text with its letter, unless the layout names the button otherwise
            // ("..." for the calendar).
            const bool ownText = !trimmed(c.text).empty() && upper(shownText(c.text)) != upper(trimmed(plainLabel(match->label)));
            auto* pb = new QPushButton(ownText ? qs(c.text) : buttonText(asMessage, *match), &window);
            pb->setObjectName(qs("button:" + trimmed(plainLabel(match->label))));
            pb->setGeometry(rect(c));
            placedButtons.insert(match->value);
            pressButtons[match->value] = pb;
            layoutButtons.emplace_back(&c, pb);
            tabOrder.push_back(pb);
            break;
        }
        default: break;
        }
    }
    // The layout's buttons the dialog does not offer: shown but not taking a click, unless an
    // offered one stands in their place (Finish where Next was).
    for (const auto& [c, pb] : layoutButtons) {
        if (pb != nullptr) continue;
        bool covered = false;
        for (const auto& [o, opb] : layoutButtons)
            if (opb != nullptr && o->x == c->x && o->y == c->y) covered = true;
        if (covered) continue;
        auto* off = new QPushButton(qs(c->text), &window);
        off->setObjectName(qs("button:" + trimmed(plainLabel(c->text))));
        off->setGeometry(rect(*c));
        off->setEnabled(false);
        off->setAutoDefault(false);
    }
    // Buttons and fields the layout has no place for: a row above the buttons.
    const int freeTop = buttonsTop > 0 ? buttonsTop - 18 : layout.height - 18;
    int freeX = 8;
    for (const Button& b : buttons) {
        const std::string plain = trimmed(plainLabel(b.label));
        if (placedButtons.count(b.value) || (d.list != nullptr && plain == "Apply")) continue;
        auto* pb = new QPushButton(buttonText(asMessage, b), &window);
        pb->setObjectName(qs("button:" + plain));
        const int w = std::max(50, int(QFontMetrics(font).horizontalAdvance(qs(plain)) / sc.x) + 12);
        pb->setGeometry(QRect(int(freeX * sc.x), int(freeTop * sc.y), int(w * sc.x), int(14 * sc.y)));
        freeX += w + 4;
        pressButtons[b.value] = pb;
        tabOrder.push_back(pb);
    }
    for (const Field& f : d.fields) {
        if (drawn.count(&f) || isListField(f)) continue;
        QWidget* w = nullptr;
        std::function<std::string()> value;
        if (f.kind == Field::Kind::Check) {
            auto* b = new QCheckBox(qs(f.label), &window);
            b->setChecked(f.value == "1");
            value = [b] { return std::string(b->isChecked() ? "1" : "0"); };
            w = b;
        } else if (f.kind == Field::Kind::Choice) {
            auto* b = new QComboBox(&window);
            for (const std::string& o : f.options) b->addItem(qs(o));
            auto it = std::find(f.options.begin(), f.options.end(), f.value);
            if (it != f.options.end()) b->setCurrentIndex(static_cast<int>(it - f.options.begin()));
            value = [b, &f] {
                const int i = b->currentIndex();
                return i >= 0 && static_cast<std::size_t>(i) < f.options.size() ? f.options[static_cast<std::size_t>(i)] : f.value;
            };
            w = b;
        } else {
            auto* e = new QLineEdit(qs(f.value), &window);
            if (f.secret) e->setEchoMode(QLineEdit::Password);
            value = [e] { return ss(e->text()); };
            w = e;
        }
        w->setObjectName(qs("field:" + f.name));
        w->setGeometry(QRect(int(freeX * sc.x), int(freeTop * sc.y), int(100 * sc.x), int(12 * sc.y)));
        freeX += 104;
        fieldsState->push_back({&f, w, value});
        tabOrder.push_back(w);
    }

    // ---- answers ----
    auto press = pressAnswer(d, hooks, fieldsState, status, esc);
    for (const auto& [value, pb] : pressButtons) {
        pb->setAutoDefault(false);
        if (value == def) pb->setDefault(true);
        const unsigned v = value;
        QObject::connect(pb, &QPushButton::clicked, pb, [press, v] { press(v); });
    }

    // ---- the tagged list, in its place ----
    QTableView* table = nullptr;
    const unsigned applyValue = applyButton(buttons);
    if (d.list != nullptr && applyValue != 0) {
        if (listArea == nullptr) {
            listArea = new QWidget(&window);
            listArea->setGeometry(QRect(int(8 * sc.x), int(34 * sc.y), int((layout.width - 16) * sc.x), int((freeTop - 38) * sc.y)));
        }
        auto* flow = new QVBoxLayout(listArea);
        flow->setContentsMargins(0, 0, 0, 0);
        table = addTaggedList(window, d, flow, font, sc, listAnswer(d, hooks, applyValue, fieldsState));
        // The list's own controls take the Tab order where the list stands in the layout: first.
        std::vector<QWidget*> own;
        for (QWidget* w : listArea->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus) own.push_back(w);
        tabOrder.insert(tabOrder.begin(), own.begin(), own.end());
    }

    // The status line: above the buttons, over the sheet's foot.
    status->setGeometry(QRect(int(8 * sc.x), int((freeTop - 2) * sc.y), int((layout.width - 16) * sc.x), int(16 * sc.y)));
    status->raise();
    QObject::connect(status, &QObject::destroyed, [fieldsState] { delete fieldsState; });

    // Tab goes through the controls in the layout's order.
    for (std::size_t i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != status) w->show();
    status->setVisible(!refusal.empty());
    // The focus: the kept locator, else the first control Tab reaches that takes input (a radio
    // group's chosen radio).
    QWidget* first = nullptr;
    for (QWidget* w : tabOrder) {
        if (qobject_cast<QPushButton*>(w) || !w->isEnabled()) continue;
        if (auto* r = qobject_cast<QRadioButton*>(w); r && !r->isChecked() && r->group() && r->group()->checkedButton()) continue;
        first = w;
        break;
    }
    if (auto* loc = window.findChild<QLineEdit*>(QStringLiteral("locator")); loc && !loc->text().isEmpty()) loc->setFocus();
    else if (table) table->setFocus();
    else if (first) first->setFocus();
    return esc;
}

unsigned buildPage(PromptWindow& window, const Dialog& d, const std::string& refusal, PageHooks hooks) {
    // A new page: the old one goes (its widgets with it).
    qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete window.layout();
    window.setObjectName(qs(d.id));
    window.setWindowTitle(qs(d.caption));

    const kel::re::WindowLayout* layout = nullptr;
    if (!d.windowModule.empty()) layout = &kel::re::findWindow(d.windowModule, d.windowLabel);
    if (layout != nullptr && drawsPages(*layout)) return buildLayoutPage(window, d, *layout, refusal, std::move(hooks));
    QFont font = layout ? QFont(qs(layout->font.name), layout->font.size) : QFont();
    window.setFont(font);
    const Scale sc = scaleOf(font);
    auto rect = [&](int x, int y, int w, int h) { return QRect(int(x * sc.x), int(y * sc.y), int(w * sc.x), int(h * sc.y)); };

    const Message asMessage = detail::buttonsAsMessage(d);
    const std::vector<Button> buttons = buttonsOf(asMessage);
    const unsigned def = defaultButtonOf(asMessage);
    const unsigned esc = escapeButton(asMessage, buttons);

    std::string text = d.text;
    if (d.list != nullptr) {
        // The table shows the rows: their description as text goes.
        const std::string rows = d.list->describe();
        if (auto at = text.find(rows); at != std::string::npos) text.erase(at, rows.size());
    }
    std::vector<std::string> lines = linesOf(text);
    while (!lines.empty() && trimmed(lines.back()).empty()) lines.pop_back();

    auto* fieldsState = new std::vector<FieldWidget>();  // owned by the page (deleted with it)
    QWidget* page = &window;
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("status"));
    status->setStyleSheet(QStringLiteral("color: #b00000"));
    status->setWordWrap(true);
    status->setText(qs(refusal));
    status->setVisible(!refusal.empty());

    // The widget of a field; `withLabel` puts its label in front of it in `row`.
    auto makeField = [&](const Field& f, QWidget* parent) -> QWidget* {
        QWidget* w = nullptr;
        std::function<std::string()> value;
        switch (f.kind) {
        case Field::Kind::Check: {
            auto* c = new QCheckBox(qs(f.label), parent);
            c->setChecked(f.value == "1");
            value = [c] { return std::string(c->isChecked() ? "1" : "0"); };
            w = c;
            break;
        }
        case Field::Kind::Choice: {
            auto* c = new QComboBox(parent);
            for (const std::string& o : f.options) c->addItem(o.empty() ? QString() : qs(o));
            auto it = std::find(f.options.begin(), f.options.end(), f.value);
            if (it != f.options.end()) c->setCurrentIndex(static_cast<int>(it - f.options.begin()));
            value = [c, &f] {
                int i = c->currentIndex();
                return i >= 0 && static_cast<std::size_t>(i) < f.options.size() ? f.options[static_cast<std::size_t>(i)] : f.value;
            };
            w = c;
            break;
        }
        case Field::Kind::Text:
        case Field::Kind::Number: {
            auto* e = new QLineEdit(qs(f.value), parent);
            if (f.secret) e->setEchoMode(QLineEdit::Password);
            value = [e] { return ss(e->text()); };
            w = e;
            break;
        }
        }
        w->setObjectName(qs("field:" + f.name));
        fieldsState->push_back({&f, w, value});
        return w;
    };

    // The layout's controls that stand for fields, by field name.
    std::map<std::string, const kel::re::WindowControl*> placed;
    const kel::re::WindowControl* titleCtl = nullptr;
    const kel::re::WindowControl* infoCtl = nullptr;
    std::map<std::string, const kel::re::WindowControl*> layoutButtons;  // by plain label
    int buttonsTop = 0;
    if (layout) {
        for (const auto& c : layout->controls) {
            if (c.label == "?STEPTITLESTRING") titleCtl = &c;
            else if (c.label == "?STEPINFOSTRING") infoCtl = &c;
            else if (c.kind == kel::re::WindowControlKind::Button) {
                layoutButtons[upper(trimmed(plainLabel(c.text)))] = &c;
                buttonsTop = buttonsTop == 0 ? c.y : std::min(buttonsTop, c.y);
            }
        }
        for (const Field& f : d.fields) {
            for (const auto& c : layout->controls) {
                if ((c.kind == kel::re::WindowControlKind::Entry || c.kind == kel::re::WindowControlKind::Check) &&
                    upper(c.label) == "?" + upper(f.name))
                    placed[f.name] = &c;
            }
        }
        window.setFixedSize(int(layout->width * sc.x), int(layout->height * sc.y));
    }

    // ---- texts ----
    std::size_t firstBodyLine = 0;
    int bodyTop = 4;
    if (layout && titleCtl && infoCtl && lines.size() >= 2) {
        auto* title = new QLabel(qs(lines[0]), page);
        title->setObjectName(QStringLiteral("?STEPTITLESTRING"));
        QFont bold = font;
        bold.setBold(true);
        title->setFont(bold);
        title->setGeometry(rect(titleCtl->x, titleCtl->y, titleCtl->width, titleCtl->height));
        auto* info = new QLabel(qs(lines[1]), page);
        info->setObjectName(QStringLiteral("?STEPINFOSTRING"));
        info->setGeometry(rect(infoCtl->x, infoCtl->y, infoCtl->width, infoCtl->height));
        firstBodyLine = 2;
        bodyTop = std::max(titleCtl->y + titleCtl->height, infoCtl->y + infoCtl->height) + 6;
    }
    QStringList body;
    for (std::size_t i = firstBodyLine; i < lines.size(); ++i) body << qs(lines[i]);
    while (!body.isEmpty() && body.front().trimmed().isEmpty()) body.removeFirst();

    // ---- the page's own area: text, fields without a layout place, the table ----
    const int width = layout ? layout->width : 0;
    int placedTop = 0, placedBottom = 0;
    for (const auto& [name, c] : placed) {
        placedTop = placedTop == 0 ? c->y : std::min(placedTop, c->y);
        placedBottom = std::max(placedBottom, c->y + c->height);
    }
    QWidget* upperArea = nullptr;
    QVBoxLayout* flow = nullptr;      // where text and unplaced fields go
    QVBoxLayout* lowerFlow = nullptr;  // below the placed fields, when there are some
    QVBoxLayout* outer = nullptr;
    if (layout) {
        const int bottom = buttonsTop > 0 ? buttonsTop - 22 : layout->height - 24;
        upperArea = new QWidget(page);
        upperArea->setObjectName(QStringLiteral("body"));
        const int upperBottom = placed.empty() ? bottom : placedTop - 2;
        upperArea->setGeometry(rect(8, bodyTop, width - 16, std::max(10, upperBottom - bodyTop)));
        flow = new QVBoxLayout(upperArea);
        flow->setContentsMargins(0, 0, 0, 0);
        if (!placed.empty()) {
            auto* lowerArea = new QWidget(page);
            lowerArea->setGeometry(rect(8, placedBottom + 4, width - 16, std::max(10, bottom - placedBottom - 4)));
            lowerFlow = new QVBoxLayout(lowerArea);
            lowerFlow->setContentsMargins(0, 0, 0, 0);
        }
        // The status line: above the buttons.
        status->setParent(page);
        status->setGeometry(rect(8, bottom + 2, width - 16, 18));
    } else {
        outer = new QVBoxLayout(&window);
        flow = new QVBoxLayout;
        outer->addLayout(flow);
    }
    if (!body.isEmpty()) {
        auto* label = new QLabel(body.join('\n'));
        label->setObjectName(QStringLiteral("text"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        flow->addWidget(label);
    }

    // The fields, in their order (the Tab order follows).
    const bool listFields = d.list != nullptr;
    // Fields without a place of their own: a label column and the fields at their own width.
    auto* form = new QGridLayout;
    form->setColumnStretch(2, 1);
    int formRow = 0;
    for (const Field& f : d.fields) {
        if (listFields && (f.name == "Sort" || f.name == "Locate" || f.name == "Row" || f.name == "Action" || f.name == "From")) continue;
        auto at = placed.find(f.name);
        if (at != placed.end()) {
            const auto& c = *at->second;
            QWidget* w = makeField(f, page);
            w->setGeometry(rect(c.x, c.y, c.width, std::max(c.height, 12)));
            if (f.kind != Field::Kind::Check && !f.label.empty()) {
                auto* l = new QLabel(qs(f.label), page);
                l->setBuddy(w);
                if (c.x - 12 >= 40) l->setGeometry(rect(8, c.y, c.x - 12, std::max(c.height, 12)));
                else l->setGeometry(rect(c.x, c.y - 11, c.width, 10));
            }
            continue;
        }
        QWidget* w = makeField(f, nullptr);
        if (auto* c = qobject_cast<QComboBox*>(w)) c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMinimumWidth(QFontMetrics(font).averageCharWidth() * 24);
        if (f.kind == Field::Kind::Check || f.label.empty()) {
            form->addWidget(w, formRow++, 0, 1, 3);
        } else {
            auto* l = new QLabel(qs(f.label));
            l->setBuddy(w);
            form->addWidget(l, formRow, 0);
            form->addWidget(w, formRow++, 1);
        }
    }
    (lowerFlow ? lowerFlow : flow)->addLayout(form);

    // ---- the tagged list ----
    // A list action answers the page at once with the list's fields, pressing its "Apply".
    const unsigned applyValue = applyButton(buttons);
    QTableView* table = nullptr;
    if (d.list != nullptr && applyValue != 0)
        table = addTaggedList(window, d, lowerFlow ? lowerFlow : flow, font, sc, listAnswer(d, hooks, applyValue, fieldsState));
    if (!layout) {
        flow->addStretch();
        outer->addWidget(status);
    }

    // ---- buttons ----
    auto press = pressAnswer(d, hooks, fieldsState, status, esc);
    QHBoxLayout* buttonRow = nullptr;
    if (!layout) {
        buttonRow = new QHBoxLayout;
        buttonRow->addStretch();
        outer->addLayout(buttonRow);
    }
    int extraX = 8;
    const int extraY = buttonsTop > 0 ? buttonsTop - 18 : 0;
    std::set<std::string> shownLayoutButtons;
    for (const Button& b : buttons) {
        const std::string plain = trimmed(plainLabel(b.label));
        if (d.list != nullptr && plain == "Apply") continue;  // the table's actions press it
        auto* pb = new QPushButton(buttonText(asMessage, b), page);
        pb->setObjectName(qs("button:" + plain));
        pb->setAutoDefault(false);
        if (b.value == def) pb->setDefault(true);
        const unsigned value = b.value;
        QObject::connect(pb, &QPushButton::clicked, pb, [press, value] { press(value); });
        if (!layout) {
            buttonRow->addWidget(pb);
            continue;
        }
        auto it = layoutButtons.find(upper(plain));
        if (it != layoutButtons.end()) {
            const auto& c = *it->second;
            pb->setGeometry(rect(c.x, c.y, c.width, c.height));
            shownLayoutButtons.insert(it->first);
        } else {
            const int w = std::max(50, int(QFontMetrics(font).horizontalAdvance(qs(plain)) / sc.x) + 12);
            pb->setGeometry(rect(extraX, extraY, w, 14));
            extraX += w + 4;
        }
    }
    if (layout) {
        // The layout's buttons this page does not offer: shown but not taking a click, unless
        // one that is offered stands in the same place (Finish where Next was).
        for (const auto& [name, c] : layoutButtons) {
            if (shownLayoutButtons.count(name) || c->hidden) continue;
            bool covered = false;
            for (const std::string& s : shownLayoutButtons) {
                const auto* o = layoutButtons[s];
                if (o->x == c->x && o->y == c->y) covered = true;
            }
            if (covered) continue;
            auto* pb = new QPushButton(qs(c->text), page);
            pb->setObjectName(qs("button:" + trimmed(plainLabel(c->text))));
            pb->setGeometry(rect(c->x, c->y, c->width, c->height));
            pb->setEnabled(false);
            pb->setAutoDefault(false);
        }
    }
    // The page's fields are answered from fieldsState; it goes with the page.
    QObject::connect(status, &QObject::destroyed, [fieldsState] { delete fieldsState; });

    // The first field takes the focus (the table when there is one, else the default button).
    if (auto* loc = window.findChild<QLineEdit*>(QStringLiteral("locator")); loc && !loc->text().isEmpty()) loc->setFocus();
    else if (!fieldsState->empty()) fieldsState->front().widget->setFocus();
    else if (table) table->setFocus();
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->show();
    if (!layout) window.adjustSize();
    return esc;
}

}  // namespace kel::ui::desktop
