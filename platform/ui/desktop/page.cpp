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
#include <QSignalBlocker>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>

#include "platform/reportengine/layout.h"
#include "platform/ui/desktop/desktop_impl.h"
#include "platform/ui/prompt_json.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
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

std::string upper(std::string_view s) { return kel::rt::upperAscii(s); }

std::string trimmed(std::string_view s) { return std::string(kel::rt::trimSpaces(s)); }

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

// The list's own fields, which its table and buttons answer rather than a widget of their own.
static bool isListField(const Dialog& d, const Field& f) {
    return d.list != nullptr && (f.name == "Sort" || f.name == "Locate" || f.name == "Row" || f.name == "Action" || f.name == "From");
}

// The widget of a field drawn at no layout control of its own: a check box, a drop list or an
// entry field.
static FieldWidget plainField(const Field& f, QWidget* parent) {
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
        for (const std::string& o : f.options) c->addItem(qs(o));
        auto it = std::find(f.options.begin(), f.options.end(), f.value);
        if (it != f.options.end()) c->setCurrentIndex(static_cast<int>(it - f.options.begin()));
        value = [c, &f] {
            const int i = c->currentIndex();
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
    return {&f, w, value};
}

// The widget of a field at its layout control `c` (an entry, a check box or a drop list): the
// layout's check box text, an entry taller than a line as lines of text, a picture's width.
static FieldWidget layoutField(const WindowControl& c, const Field& f, QWidget* parent) {
    if (c.kind == WindowControlKind::Check || f.kind == Field::Kind::Check) {
        auto* b = new QCheckBox(qs(c.text.empty() ? f.label : c.text), parent);
        b->setChecked(f.value == "1");
        b->setObjectName(qs("field:" + f.name));
        return {&f, b, [b] { return std::string(b->isChecked() ? "1" : "0"); }};
    }
    if (f.kind == Field::Kind::Choice) return plainField(f, parent);
    if (c.height > 14 && !f.secret) {
        // An entry field taller than a line holds lines of text (a note).
        auto* e = new QPlainTextEdit(qs(f.value), parent);
        e->setTabChangesFocus(true);
        e->setObjectName(qs("field:" + f.name));
        if (!c.picture.empty()) {
            // Typing stops at the picture's width in letters (a note's 712), as a line's does.
            const qsizetype most = std::max<qsizetype>(kel::rt::Picture::parse(c.picture).width(), qs(f.value).toUcs4().size());
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, most] {
                const QList<uint> letters = e->toPlainText().toUcs4();
                if (letters.size() <= most) return;
                const QSignalBlocker quiet(e);
                e->setPlainText(QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), most));
                e->moveCursor(QTextCursor::End);
            });
        }
        return {&f, e, [e] { return ss(e->toPlainText()); }};
    }
    FieldWidget fw = plainField(f, parent);
    auto* e = static_cast<QLineEdit*>(fw.widget);
    if (!c.picture.empty()) {
        const kel::rt::Picture pic = kel::rt::Picture::parse(c.picture);
        e->setMaxLength(std::max(pic.width(), static_cast<int>(f.value.size())));
        if (pic.kind() == kel::rt::PictureKind::Number) e->setAlignment(Qt::AlignRight);
    }
    return fw;
}

// Calls `changed` after each change of the field's value made in the window (a tick, a choice,
// a radio chosen, a key typed); values set by the program call it too, except a text's.
static void onFieldChange(const FieldWidget& fw, const std::function<void()>& changed) {
    QWidget* w = fw.widget;
    if (auto* c = qobject_cast<QCheckBox*>(w)) QObject::connect(c, &QCheckBox::toggled, c, [changed](bool) { changed(); });
    else if (auto* l = qobject_cast<QComboBox*>(w)) QObject::connect(l, &QComboBox::currentIndexChanged, l, [changed](int) { changed(); });
    else if (auto* e = qobject_cast<QLineEdit*>(w)) QObject::connect(e, &QLineEdit::textEdited, e, [changed](const QString&) { changed(); });
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) QObject::connect(p, &QPlainTextEdit::textChanged, p, [changed] { changed(); });
    else if (auto* g = w->findChild<QButtonGroup*>())
        QObject::connect(g, &QButtonGroup::buttonToggled, g, [changed](QAbstractButton*, bool on) {
            if (on) changed();
        });
}

// Sets a field's value in its widget (a value its options do not have leaves a choice as it is).
static void setFieldValue(const FieldWidget& fw, const std::string& v) {
    QWidget* w = fw.widget;
    if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(v == "1");
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(qs(v));
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(qs(v));
    else if (auto* l = qobject_cast<QComboBox*>(w)) {
        auto it = std::find(fw.field->options.begin(), fw.field->options.end(), v);
        if (it != fw.field->options.end()) l->setCurrentIndex(static_cast<int>(it - fw.field->options.begin()));
    } else if (QWidget* top = w->window()) {
        if (auto* r = top->findChild<QRadioButton*>(qs("field:" + fw.field->name + "=" + v))) r->setChecked(true);
    }
}

// A control and, for a radio group, its radios and their texts (which stand beside the group).
static std::vector<QWidget*> partsOf(QWidget* w) {
    std::vector<QWidget*> parts{w};
    const QString name = w->objectName();
    if (QWidget* top = w->window(); top && name.startsWith(QStringLiteral("field:")))
        for (QWidget* o : top->findChildren<QWidget*>())
            if (o->objectName().startsWith(name + '=') || o->objectName().startsWith(QStringLiteral("text:") + name.mid(6) + '='))
                parts.push_back(o);
    return parts;
}

// The dialog's live state (Dialog::live) in the page: asked now and after each change of a field
// in the window, with every field's value; its values are set (without asking again), its
// controls (`byLabel`, and each field's widget as "?NAME") enabled or not and shown or not, and
// Next enabled or not.
static void linkLive(const Dialog& d, const std::vector<FieldWidget>* fieldsState, std::map<std::string, QWidget*> byLabel, QPushButton* next) {
    if (!d.live) return;
    for (const FieldWidget& fw : *fieldsState) byLabel.emplace("?" + upper(fw.field->name), fw.widget);
    auto busy = std::make_shared<bool>(false);
    auto react = [live = d.live, initial = detail::initialFields(d), fieldsState, byLabel, next, busy](const std::string& changed) {
        if (*busy) return;
        *busy = true;
        std::map<std::string, std::string> fields = initial;
        for (const FieldWidget& fw : *fieldsState) fields[fw.field->name] = fw.value();
        PageState st;
        try {
            st = live(fields, changed);
        } catch (...) {
            // The owner's reaction failed: the window stays as it is; the answer still goes
            // through the owner's checks.
            *busy = false;
            return;
        }
        for (const auto& [name, v] : st.values)
            for (const FieldWidget& fw : *fieldsState)
                if (fw.field->name == name && fw.value() != v) setFieldValue(fw, v);
        auto find = [&byLabel](const std::string& label) -> QWidget* {
            auto it = byLabel.find(label);
            if (it == byLabel.end()) it = byLabel.find(upper(label));
            return it == byLabel.end() ? nullptr : it->second;
        };
        for (const auto& [label, on] : st.enabled)
            if (QWidget* w = find(label))
                for (QWidget* part : partsOf(w)) part->setEnabled(on);
        for (const auto& [label, on] : st.shown)
            if (QWidget* w = find(label))
                for (QWidget* part : partsOf(w)) part->setVisible(on);
        if (next && st.nextAllowed) next->setEnabled(*st.nextAllowed);
        *busy = false;
    };
    for (const FieldWidget& fw : *fieldsState) {
        const std::string name = fw.field->name;
        onFieldChange(fw, [react, name] { react(name); });
    }
    react("");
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

namespace {

// A page drawn control by control from a layout with pages, radio groups and drop lists. build()
// runs the steps in order; each adds one kind of control or does one phase of the page.
class LayoutPage {
public:
    LayoutPage(PromptWindow& window, const Dialog& d, const kel::re::WindowLayout& layout, const std::string& refusal, PageHooks hooks)
        : window_(window), d_(d), layout_(layout), refusal_(refusal), hooks_(std::move(hooks)), font_(qs(layout.font.name), layout.font.size),
          sc_(scaleOf(font_)), asMessage_(detail::buttonsAsMessage(d)), buttons_(buttonsOf(asMessage_)),
          def_(defaultButtonOf(asMessage_)), esc_(escapeButton(asMessage_, buttons_)), lines_(linesOf(d.text)) {}

    // Answers the button value that Esc presses (0: none).
    unsigned build() {
        window_.setFont(font_);
        window_.setFixedSize(int(layout_.width * sc_.x), int(layout_.height * sc_.y));
        addStatus();
        for (const WindowControl& c : layout_.controls) addControl(c);
        addIdleButtons();
        addUnplacedButtons();
        addUnplacedFields();
        connectButtons();
        linkEnables();
        addList();
        placeStatus();
        showAndFocus();
        linkLive(d_, fieldsState_, byLabel_, nextButton());
        return esc_;
    }

private:
    QPushButton* nextButton() const {
        for (const Button& b : buttons_)
            if (trimmed(plainLabel(b.label)) == "Next")
                if (auto it = pressButtons_.find(b.value); it != pressButtons_.end()) return it->second;
        return nullptr;
    }
    QRect rect(const WindowControl& c, int minHeight = 0) const {
        return QRect(int(c.x * sc_.x), int(c.y * sc_.y), int(c.width * sc_.x), int(std::max(c.height, minHeight) * sc_.y));
    }
    // The row above the buttons where what the layout has no place for goes.
    int freeTop() const { return buttonsTop_ > 0 ? buttonsTop_ - 18 : layout_.height - 18; }
    bool pageShown(const WindowControl& c) const {
        return c.page.empty() || std::find(d_.windowPages.begin(), d_.windowPages.end(), c.page) != d_.windowPages.end();
    }
    bool shownNow(const WindowControl& c) const {
        if (!pageShown(c)) return false;
        if (c.hidden && std::find(d_.windowShown.begin(), d_.windowShown.end(), c.label) == d_.windowShown.end()) return false;
        return true;
    }
    std::string textOfControl(const WindowControl& c) const {
        if (auto it = d_.windowTexts.find(c.label); it != d_.windowTexts.end()) return it->second;
        // The step title and text open the dialog's text (the other UIs show it whole).
        if (c.label == "?STEPTITLESTRING" && !lines_.empty()) return lines_[0];
        if (c.label == "?STEPINFOSTRING" && lines_.size() > 1) return lines_[1];
        return shownText(c.text);
    }
    const Field* fieldOf(const std::string& label) const {
        for (const Field& f : d_.fields)
            if (!isListField(d_, f) && "?" + upper(f.name) == upper(label)) return &f;
        return nullptr;
    }

    // The status line, where a refused answer says why; it also owns the page's field state.
    void addStatus() {
        status_ = new QLabel(&window_);
        status_->setObjectName(QStringLiteral("status"));
        status_->setStyleSheet(QStringLiteral("color: #b00000"));
        status_->setWordWrap(true);
        status_->setText(qs(refusal_));
        status_->setVisible(!refusal_.empty());
    }

    // One control of the layout, in the layout's order, by its kind.
    void addControl(const WindowControl& c) {
        if (c.kind == WindowControlKind::Button && c.page.empty()) buttonsTop_ = buttonsTop_ == 0 ? c.y : std::min(buttonsTop_, c.y);
        if (!shownNow(c) && c.kind != WindowControlKind::Button && c.kind != WindowControlKind::Radio) {
            // A field whose control the page hides keeps its value and shows nowhere else; with an
            // owner that reacts (Dialog::live) it is there, hidden, for the reaction to show.
            const Field* f = pageShown(c) ? fieldOf(c.label) : nullptr;
            if (f != nullptr && d_.live && (c.kind == WindowControlKind::Entry || c.kind == WindowControlKind::Check)) {
                addField(c);
                if (auto it = byLabel_.find(c.label); it != byLabel_.end()) startHidden_.insert(it->second);
            } else if (f != nullptr) {
                drawn_.insert(f);
            } else if (d_.live && pageShown(c) && !c.label.empty() && c.kind == WindowControlKind::Prompt) {
                // A hidden text of the page, for the reaction to show with its control.
                startHidden_.insert(addText(c));
            }
            return;
        }
        switch (c.kind) {
        case WindowControlKind::String:
        case WindowControlKind::Prompt: addText(c); break;
        case WindowControlKind::Sheet: addSheet(c); break;
        case WindowControlKind::Group: addGroup(c); break;
        case WindowControlKind::Browse: addBrowse(c); break;
        case WindowControlKind::Entry:
        case WindowControlKind::Check:
        case WindowControlKind::List: addField(c); break;
        case WindowControlKind::Option: addRadioGroup(c); break;
        case WindowControlKind::Button: addButton(c); break;
        default: break;
        }
    }

    QLabel* addText(const WindowControl& c) {
        auto* l = new QLabel(qs(textOfControl(c)), &window_);
        if (!c.label.empty()) l->setObjectName(qs(c.label));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(c.height > 12);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        if (c.label == "?STEPTITLESTRING") {
            QFont bold = font_;
            bold.setBold(true);
            l->setFont(bold);
        }
        l->setGeometry(rect(c));
        // A text the layout hides shows or hides again by the owner's reaction.
        if (d_.live && c.hidden && !c.label.empty()) byLabel_[c.label] = l;
        return l;
    }

    void addSheet(const WindowControl& c) {
        auto* f = new QFrame(&window_);
        f->setObjectName(qs(c.label));
        f->setFrameShape(QFrame::StyledPanel);
        f->setGeometry(rect(c));
    }

    void addGroup(const WindowControl& c) {
        auto* g = new QGroupBox(qs(shownText(c.text)), &window_);
        g->setObjectName(qs(c.label));
        g->setEnabled(!c.disabled);
        g->setGeometry(rect(c));
        if (!c.label.empty()) byLabel_[c.label] = g;
    }

    void addBrowse(const WindowControl& c) {
        if (d_.list == nullptr || listArea_ != nullptr) return;
        listArea_ = new QWidget(&window_);
        listArea_->setObjectName(qs(c.label));
        listArea_->setGeometry(rect(c));
    }

    // An entry field, check box or drop list of the field the control names.
    void addField(const WindowControl& c) {
        const Field* f = fieldOf(c.label);
        if (f == nullptr || drawn_.count(f)) return;
        drawn_.insert(f);
        FieldWidget fw = layoutField(c, *f, &window_);
        fw.widget->setGeometry(rect(c, 10));
        fw.widget->setEnabled(!c.disabled);
        byLabel_[c.label] = fw.widget;
        fieldsState_->push_back(fw);
        tabOrder_.push_back(fw.widget);
    }

    // The radios of a group: each shows the option it names; when the owner gave the options
    // texts of its own (as many as the radios left), they take them in order.
    std::map<const WindowControl*, std::string> optionsOfRadios(const std::vector<const WindowControl*>& radios, const Field& f,
                                                                std::vector<const WindowControl*>& freeRadios) const {
        std::map<const WindowControl*, std::string> optionOf;
        std::set<std::string> taken;
        std::vector<std::string> all = f.options;
        if (d_.live) all.insert(all.end(), f.windowOptions.begin(), f.windowOptions.end());
        for (const WindowControl* r : radios)
            for (const std::string& o : all)
                if (!taken.count(o) && radioShows(*r, o)) {
                    optionOf[r] = o;
                    taken.insert(o);
                    break;
                }
        std::vector<std::string> freeOptions;
        for (const WindowControl* r : radios)
            if (!optionOf.count(r)) freeRadios.push_back(r);
        for (const std::string& o : f.options)
            if (!taken.count(o)) freeOptions.push_back(o);
        const bool ownTexts = !freeRadios.empty() && freeRadios.size() == freeOptions.size();
        if (ownTexts)
            for (std::size_t i = 0; i < freeRadios.size(); ++i) optionOf[freeRadios[i]] = freeOptions[i];
        return optionOf;
    }

    // One radio of a group showing `text`; a text of several lines is wrapped in a label beside it.
    QRadioButton* addRadio(const WindowControl& r, const Field& f, const std::string& option, const QString& text) {
        auto* rb = new QRadioButton(&window_);
        rb->setObjectName(qs("field:" + f.name + "=" + option));
        rb->setGeometry(rect(r, 10));
        if (r.height > 12) {
            rb->setAccessibleName(text);
            const QRect whole = rect(r);
            const int mark = QFontMetrics(font_).height() + 6;
            rb->setGeometry(whole.x(), whole.y(), mark, QFontMetrics(font_).height() + 2);
            auto* l = new QLabel(shownTextOf(text), &window_);
            l->setObjectName(qs("text:" + f.name + "=" + option));
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            l->setGeometry(whole.x() + mark, whole.y() + 1, whole.width() - mark, whole.height());
            l->setBuddy(rb);
        } else {
            rb->setText(text);
        }
        rb->setChecked(option == f.value);
        return rb;
    }

    void addRadioGroup(const WindowControl& c) {
        const Field* f = fieldOf(c.label);
        if (f == nullptr || drawn_.count(f) || f->kind != Field::Kind::Choice) return;
        drawn_.insert(f);
        // A group with a caption is framed; one without is only where its radios are.
        QWidget* box = c.text.empty() ? new QWidget(&window_) : new QGroupBox(qs(shownText(c.text)), &window_);
        if (c.text.empty()) box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setObjectName(qs("field:" + f->name));
        box->setGeometry(rect(c));
        byLabel_[c.label] = box;
        std::vector<const WindowControl*> radios;
        for (const WindowControl& r : layout_.controls)
            if (r.kind == WindowControlKind::Radio && r.radioGroup() == c.label && pageShown(r)) radios.push_back(&r);
        std::vector<const WindowControl*> freeRadios;
        const std::map<const WindowControl*, std::string> optionOf = optionsOfRadios(radios, *f, freeRadios);
        auto* group = new QButtonGroup(box);
        std::vector<std::pair<QRadioButton*, std::string>> shown;
        for (const WindowControl* r : radios) {
            auto it = optionOf.find(r);
            if (it == optionOf.end()) continue;
            const bool replaced = std::find(freeRadios.begin(), freeRadios.end(), r) != freeRadios.end();
            QRadioButton* rb = addRadio(*r, *f, it->second, replaced ? qs(it->second) : qs(r->text));
            // A radio of a value offered only while the owner's reaction shows it starts hidden.
            if (std::find(f->options.begin(), f->options.end(), it->second) == f->options.end()) startHidden_.insert(rb);
            if (!r->label.empty()) byLabel_[r->label] = rb;
            group->addButton(rb);
            shown.emplace_back(rb, it->second);
            tabOrder_.push_back(rb);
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
        fieldsState_->push_back({f, box, value});
    }

    // A dialog button the layout's button stands for, not placed yet; else the layout's button
    // waits for addIdleButtons().
    void addButton(const WindowControl& c) {
        const Button* match = nullptr;
        if (pageShown(c))
            for (const Button& b : buttons_) {
                const std::string plain = trimmed(plainLabel(b.label));
                if (placedButtons_.count(b.value) || (d_.list != nullptr && plain == "Apply")) continue;
                if (buttonStandsFor(c, plain)) {
                    match = &b;
                    break;
                }
            }
        if (match == nullptr) {
            if (shownNow(c)) layoutButtons_.emplace_back(&c, nullptr);
            return;
        }
        // The dialog's text with its letter, unless the layout names the button otherwise
        // ("..." for the calendar).
        const bool ownText = !trimmed(c.text).empty() && upper(shownText(c.text)) != upper(trimmed(plainLabel(match->label)));
        auto* pb = new QPushButton(ownText ? qs(c.text) : buttonText(asMessage_, *match), &window_);
        pb->setObjectName(qs("button:" + trimmed(plainLabel(match->label))));
        pb->setGeometry(rect(c));
        pb->setEnabled(!c.disabled);
        if (!c.label.empty()) byLabel_[c.label] = pb;
        placedButtons_.insert(match->value);
        pressButtons_[match->value] = pb;
        layoutButtons_.emplace_back(&c, pb);
        tabOrder_.push_back(pb);
    }

    // The layout's buttons the dialog does not offer: shown but not taking a click, unless an
    // offered one stands in their place (Finish where Next was).
    void addIdleButtons() {
        for (const auto& [c, pb] : layoutButtons_) {
            if (pb != nullptr) continue;
            bool covered = false;
            for (const auto& [o, opb] : layoutButtons_)
                if (opb != nullptr && o->x == c->x && o->y == c->y) covered = true;
            if (covered) continue;
            auto* off = new QPushButton(qs(c->text), &window_);
            off->setObjectName(qs("button:" + trimmed(plainLabel(c->text))));
            off->setGeometry(rect(*c));
            off->setEnabled(false);
            off->setAutoDefault(false);
        }
    }

    // Buttons the layout has no place for: a row above the buttons.
    void addUnplacedButtons() {
        for (const Button& b : buttons_) {
            const std::string plain = trimmed(plainLabel(b.label));
            if (placedButtons_.count(b.value) || (d_.list != nullptr && plain == "Apply")) continue;
            auto* pb = new QPushButton(buttonText(asMessage_, b), &window_);
            pb->setObjectName(qs("button:" + plain));
            const int w = std::max(50, int(QFontMetrics(font_).horizontalAdvance(qs(plain)) / sc_.x) + 12);
            pb->setGeometry(QRect(int(freeX_ * sc_.x), int(freeTop() * sc_.y), int(w * sc_.x), int(14 * sc_.y)));
            freeX_ += w + 4;
            pressButtons_[b.value] = pb;
            tabOrder_.push_back(pb);
        }
    }

    // Fields the layout has no place for: in the same row, after those buttons.
    void addUnplacedFields() {
        for (const Field& f : d_.fields) {
            if (drawn_.count(&f) || isListField(d_, f)) continue;
            FieldWidget fw = plainField(f, &window_);
            fw.widget->setGeometry(QRect(int(freeX_ * sc_.x), int(freeTop() * sc_.y), int(100 * sc_.x), int(12 * sc_.y)));
            freeX_ += 104;
            fieldsState_->push_back(fw);
            tabOrder_.push_back(fw.widget);
        }
    }

    // Each button answers the page with its value; the default one takes Enter.
    void connectButtons() {
        auto press = pressAnswer(d_, hooks_, fieldsState_, status_, esc_);
        for (const auto& [value, pb] : pressButtons_) {
            pb->setAutoDefault(false);
            if (value == def_) pb->setDefault(true);
            const unsigned v = value;
            QObject::connect(pb, &QPushButton::clicked, pb, [press, v] { press(v); });
        }
    }

    // The controls a check box, radio group or drop list enables (the layout's "enables"):
    // enabled while it is ticked, has a radio chosen or a choice that is not blank, disabled
    // otherwise; unticking a check box also empties them (an entry's text, a check box's tick).
    void linkEnables() {
        for (const WindowControl& c : layout_.controls) {
            if (c.enables.empty()) continue;
            auto it = byLabel_.find(c.label);
            if (it == byLabel_.end()) continue;  // not on this page, or no field of the dialog's
            std::vector<QWidget*> governed;
            for (const std::string& label : c.enables)
                if (auto g = byLabel_.find(label); g != byLabel_.end()) governed.push_back(g->second);
            auto enable = [governed](bool on) {
                for (QWidget* w : governed) w->setEnabled(on);
            };
            if (auto* box = qobject_cast<QCheckBox*>(it->second)) {
                enable(box->isChecked());
                QObject::connect(box, &QCheckBox::toggled, box, [governed, enable](bool on) {
                    enable(on);
                    if (on) return;
                    for (QWidget* w : governed) {
                        if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
                        else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->clear();
                        else if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(false);
                    }
                });
            } else if (auto* list = qobject_cast<QComboBox*>(it->second)) {
                auto chosen = [list] { return !list->currentText().trimmed().isEmpty(); };
                enable(chosen());
                QObject::connect(list, &QComboBox::currentIndexChanged, list, [enable, chosen](int) { enable(chosen()); });
            } else if (auto* group = it->second->findChild<QButtonGroup*>()) {
                enable(group->checkedButton() != nullptr);
                QObject::connect(group, &QButtonGroup::buttonToggled, group,
                                 [enable, group](QAbstractButton*, bool) { enable(group->checkedButton() != nullptr); });
            }
        }
    }

    // The tagged list in its place (the layout's browse, else the page's free part), its own
    // controls first in the Tab order; its actions press the page's "Apply".
    void addList() {
        const unsigned applyValue = applyButton(buttons_);
        if (d_.list == nullptr || applyValue == 0) return;
        if (listArea_ == nullptr) {
            listArea_ = new QWidget(&window_);
            listArea_->setGeometry(QRect(int(8 * sc_.x), int(34 * sc_.y), int((layout_.width - 16) * sc_.x), int((freeTop() - 38) * sc_.y)));
        }
        auto* flow = new QVBoxLayout(listArea_);
        flow->setContentsMargins(0, 0, 0, 0);
        table_ = addTaggedList(window_, d_, flow, font_, sc_, listAnswer(d_, hooks_, applyValue, fieldsState_));
        std::vector<QWidget*> own;
        for (QWidget* w : listArea_->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus) own.push_back(w);
        tabOrder_.insert(tabOrder_.begin(), own.begin(), own.end());
    }

    // The status line: above the buttons, over the sheet's foot. The field state goes with it.
    void placeStatus() {
        status_->setGeometry(QRect(int(8 * sc_.x), int((freeTop() - 2) * sc_.y), int((layout_.width - 16) * sc_.x), int(16 * sc_.y)));
        status_->raise();
        auto* fieldsState = fieldsState_;
        QObject::connect(status_, &QObject::destroyed, [fieldsState] { delete fieldsState; });
    }

    // Tab in the layout's order; everything shows; the focus goes to the kept locator, else the
    // table, else the first control Tab reaches that takes input (a radio group's chosen radio).
    void showAndFocus() {
        for (std::size_t i = 1; i < tabOrder_.size(); ++i) QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
        for (QObject* child : window_.children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w != status_ && !startHidden_.count(w)) w->show();
        status_->setVisible(!refusal_.empty());
        QWidget* first = nullptr;
        for (QWidget* w : tabOrder_) {
            if (qobject_cast<QPushButton*>(w) || !w->isEnabled() || startHidden_.count(w)) continue;
            if (auto* r = qobject_cast<QRadioButton*>(w); r && !r->isChecked() && r->group() && r->group()->checkedButton()) continue;
            first = w;
            break;
        }
        if (auto* loc = window_.findChild<QLineEdit*>(QStringLiteral("locator")); loc && !loc->text().isEmpty()) loc->setFocus();
        else if (table_) table_->setFocus();
        else if (first) first->setFocus();
    }

    PromptWindow& window_;
    const Dialog& d_;
    const kel::re::WindowLayout& layout_;
    const std::string& refusal_;
    PageHooks hooks_;
    const QFont font_;
    const Scale sc_;
    const Message asMessage_;
    const std::vector<Button> buttons_;
    const unsigned def_, esc_;
    const std::vector<std::string> lines_;

    std::vector<FieldWidget>* fieldsState_ = new std::vector<FieldWidget>();  // deleted with the status line
    QLabel* status_ = nullptr;
    std::vector<QWidget*> tabOrder_;  // the layout's order
    std::set<const Field*> drawn_;
    std::map<std::string, QWidget*> byLabel_;  // the widgets of the layout's labelled controls
    std::set<QWidget*> startHidden_;           // fields of hidden controls, for a reaction to show
    std::map<unsigned, QPushButton*> pressButtons_;
    std::set<unsigned> placedButtons_;
    std::vector<std::pair<const WindowControl*, QPushButton*>> layoutButtons_;
    QWidget* listArea_ = nullptr;
    QTableView* table_ = nullptr;
    int buttonsTop_ = 0;
    int freeX_ = 8;
};

}  // namespace

namespace {

// A page with no layout, or with a layout of fields and buttons only: the step title and text at
// the layout's places when it has them, the dialog's text, the fields (at the layout's controls of
// their names, else in a form), the tagged list and the buttons. build() runs the steps in order.
class FormPage {
public:
    FormPage(PromptWindow& window, const Dialog& d, const kel::re::WindowLayout* layout, const std::string& refusal, PageHooks hooks)
        : window_(window), d_(d), layout_(layout), refusal_(refusal), hooks_(std::move(hooks)),
          font_(layout ? QFont(qs(layout->font.name), layout->font.size) : QFont()), sc_(scaleOf(font_)),
          asMessage_(detail::buttonsAsMessage(d)), buttons_(buttonsOf(asMessage_)), def_(defaultButtonOf(asMessage_)),
          esc_(escapeButton(asMessage_, buttons_)) {}

    // Answers the button value that Esc presses (0: none).
    unsigned build() {
        window_.setFont(font_);
        takeLines();
        addStatus();
        findLayoutPlaces();
        addStepTexts();
        addAreas();
        addBody();
        addFields();
        addList();
        addButtons();
        addIdleLayoutButtons();
        showAndFocus();
        linkLive(d_, fieldsState_, {}, next_);
        return esc_;
    }

private:
    QRect rect(int x, int y, int w, int h) const { return QRect(int(x * sc_.x), int(y * sc_.y), int(w * sc_.x), int(h * sc_.y)); }

    // The text's lines; the table shows a tagged list's rows, so their description as text goes.
    void takeLines() {
        std::string text = d_.text;
        if (d_.list != nullptr) {
            const std::string rows = d_.list->describe();
            if (auto at = text.find(rows); at != std::string::npos) text.erase(at, rows.size());
        }
        lines_ = linesOf(text);
        while (!lines_.empty() && trimmed(lines_.back()).empty()) lines_.pop_back();
    }

    void addStatus() {
        status_ = new QLabel;
        status_->setObjectName(QStringLiteral("status"));
        status_->setStyleSheet(QStringLiteral("color: #b00000"));
        status_->setWordWrap(true);
        status_->setText(qs(refusal_));
        status_->setVisible(!refusal_.empty());
    }

    // The layout's step texts, its buttons (by plain label) and the controls that stand for
    // fields (by field name); the window takes the layout's size.
    void findLayoutPlaces() {
        if (!layout_) return;
        for (const auto& c : layout_->controls) {
            if (c.label == "?STEPTITLESTRING") titleCtl_ = &c;
            else if (c.label == "?STEPINFOSTRING") infoCtl_ = &c;
            else if (c.kind == WindowControlKind::Button) {
                layoutButtons_[upper(trimmed(plainLabel(c.text)))] = &c;
                buttonsTop_ = buttonsTop_ == 0 ? c.y : std::min(buttonsTop_, c.y);
            }
        }
        for (const Field& f : d_.fields)
            for (const auto& c : layout_->controls)
                if ((c.kind == WindowControlKind::Entry || c.kind == WindowControlKind::Check) && upper(c.label) == "?" + upper(f.name))
                    placed_[f.name] = &c;
        window_.setFixedSize(int(layout_->width * sc_.x), int(layout_->height * sc_.y));
    }

    // The text's first two lines as the step title (bold) and text, where the layout has them.
    void addStepTexts() {
        if (!(layout_ && titleCtl_ && infoCtl_ && lines_.size() >= 2)) return;
        auto* title = new QLabel(qs(lines_[0]), &window_);
        title->setObjectName(QStringLiteral("?STEPTITLESTRING"));
        QFont bold = font_;
        bold.setBold(true);
        title->setFont(bold);
        title->setGeometry(rect(titleCtl_->x, titleCtl_->y, titleCtl_->width, titleCtl_->height));
        auto* info = new QLabel(qs(lines_[1]), &window_);
        info->setObjectName(QStringLiteral("?STEPINFOSTRING"));
        info->setGeometry(rect(infoCtl_->x, infoCtl_->y, infoCtl_->width, infoCtl_->height));
        firstBodyLine_ = 2;
        bodyTop_ = std::max(titleCtl_->y + titleCtl_->height, infoCtl_->y + infoCtl_->height) + 6;
    }

    // The page's own areas: with a layout, one above the placed fields (text, unplaced fields,
    // the table) and one below them, and the status line above the buttons; without, a column.
    void addAreas() {
        if (!layout_) {
            outer_ = new QVBoxLayout(&window_);
            flow_ = new QVBoxLayout;
            outer_->addLayout(flow_);
            return;
        }
        const int width = layout_->width;
        int placedTop = 0, placedBottom = 0;
        for (const auto& [name, c] : placed_) {
            placedTop = placedTop == 0 ? c->y : std::min(placedTop, c->y);
            placedBottom = std::max(placedBottom, c->y + c->height);
        }
        const int bottom = buttonsTop_ > 0 ? buttonsTop_ - 22 : layout_->height - 24;
        auto* upperArea = new QWidget(&window_);
        upperArea->setObjectName(QStringLiteral("body"));
        const int upperBottom = placed_.empty() ? bottom : placedTop - 2;
        upperArea->setGeometry(rect(8, bodyTop_, width - 16, std::max(10, upperBottom - bodyTop_)));
        flow_ = new QVBoxLayout(upperArea);
        flow_->setContentsMargins(0, 0, 0, 0);
        if (!placed_.empty()) {
            auto* lowerArea = new QWidget(&window_);
            lowerArea->setGeometry(rect(8, placedBottom + 4, width - 16, std::max(10, bottom - placedBottom - 4)));
            lowerFlow_ = new QVBoxLayout(lowerArea);
            lowerFlow_->setContentsMargins(0, 0, 0, 0);
        }
        status_->setParent(&window_);
        status_->setGeometry(rect(8, bottom + 2, width - 16, 18));
    }

    // The rest of the text, as one label.
    void addBody() {
        QStringList body;
        for (std::size_t i = firstBodyLine_; i < lines_.size(); ++i) body << qs(lines_[i]);
        while (!body.isEmpty() && body.front().trimmed().isEmpty()) body.removeFirst();
        if (body.isEmpty()) return;
        auto* label = new QLabel(body.join('\n'));
        label->setObjectName(QStringLiteral("text"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        flow_->addWidget(label);
    }

    // The fields in their order (the Tab order follows): a placed one at its control with its
    // label before or above it; the others in a form of a label column and fields at their width.
    void addFields() {
        auto* form = new QGridLayout;
        form->setColumnStretch(2, 1);
        int formRow = 0;
        for (const Field& f : d_.fields) {
            if (isListField(d_, f)) continue;
            if (auto at = placed_.find(f.name); at != placed_.end()) {
                addPlacedField(f, *at->second);
                continue;
            }
            FieldWidget fw = plainField(f, nullptr);
            fieldsState_->push_back(fw);
            QWidget* w = fw.widget;
            if (auto* c = qobject_cast<QComboBox*>(w)) c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMinimumWidth(QFontMetrics(font_).averageCharWidth() * 24);
            if (f.kind == Field::Kind::Check || f.label.empty()) {
                form->addWidget(w, formRow++, 0, 1, 3);
            } else {
                auto* l = new QLabel(qs(f.label));
                l->setBuddy(w);
                form->addWidget(l, formRow, 0);
                form->addWidget(w, formRow++, 1);
            }
        }
        (lowerFlow_ ? lowerFlow_ : flow_)->addLayout(form);
    }

    void addPlacedField(const Field& f, const WindowControl& c) {
        FieldWidget fw = plainField(f, &window_);
        fieldsState_->push_back(fw);
        fw.widget->setGeometry(rect(c.x, c.y, c.width, std::max(c.height, 12)));
        if (f.kind == Field::Kind::Check || f.label.empty()) return;
        auto* l = new QLabel(qs(f.label), &window_);
        l->setBuddy(fw.widget);
        if (c.x - 12 >= 40) l->setGeometry(rect(8, c.y, c.x - 12, std::max(c.height, 12)));
        else l->setGeometry(rect(c.x, c.y - 11, c.width, 10));
    }

    // The tagged list: a list action answers the page at once with the list's fields, pressing
    // its "Apply".
    void addList() {
        const unsigned applyValue = applyButton(buttons_);
        if (d_.list != nullptr && applyValue != 0)
            table_ = addTaggedList(window_, d_, lowerFlow_ ? lowerFlow_ : flow_, font_, sc_, listAnswer(d_, hooks_, applyValue, fieldsState_));
        if (!layout_) {
            flow_->addStretch();
            outer_->addWidget(status_);
        }
    }

    // The dialog's buttons: at the layout's button of their label, else in a row above the
    // layout's buttons; without a layout, in a row at the foot.
    void addButtons() {
        auto press = pressAnswer(d_, hooks_, fieldsState_, status_, esc_);
        QHBoxLayout* buttonRow = nullptr;
        if (!layout_) {
            buttonRow = new QHBoxLayout;
            buttonRow->addStretch();
            outer_->addLayout(buttonRow);
        }
        int extraX = 8;
        const int extraY = buttonsTop_ > 0 ? buttonsTop_ - 18 : 0;
        for (const Button& b : buttons_) {
            const std::string plain = trimmed(plainLabel(b.label));
            if (d_.list != nullptr && plain == "Apply") continue;  // the table's actions press it
            auto* pb = new QPushButton(buttonText(asMessage_, b), &window_);
            pb->setObjectName(qs("button:" + plain));
            pb->setAutoDefault(false);
            if (b.value == def_) pb->setDefault(true);
            if (plain == "Next") next_ = pb;
            const unsigned value = b.value;
            QObject::connect(pb, &QPushButton::clicked, pb, [press, value] { press(value); });
            if (!layout_) {
                buttonRow->addWidget(pb);
                continue;
            }
            auto it = layoutButtons_.find(upper(plain));
            if (it != layoutButtons_.end()) {
                const auto& c = *it->second;
                pb->setGeometry(rect(c.x, c.y, c.width, c.height));
                shownLayoutButtons_.insert(it->first);
            } else {
                const int w = std::max(50, int(QFontMetrics(font_).horizontalAdvance(qs(plain)) / sc_.x) + 12);
                pb->setGeometry(rect(extraX, extraY, w, 14));
                extraX += w + 4;
            }
        }
    }

    // The layout's buttons this page does not offer: shown but not taking a click, unless one
    // that is offered stands in the same place (Finish where Next was).
    void addIdleLayoutButtons() {
        if (!layout_) return;
        for (const auto& [name, c] : layoutButtons_) {
            if (shownLayoutButtons_.count(name) || c->hidden) continue;
            bool covered = false;
            for (const std::string& s : shownLayoutButtons_) {
                const auto* o = layoutButtons_[s];
                if (o->x == c->x && o->y == c->y) covered = true;
            }
            if (covered) continue;
            auto* pb = new QPushButton(qs(c->text), &window_);
            pb->setObjectName(qs("button:" + trimmed(plainLabel(c->text))));
            pb->setGeometry(rect(c->x, c->y, c->width, c->height));
            pb->setEnabled(false);
            pb->setAutoDefault(false);
        }
    }

    // The page's fields are answered from the field state, which goes with the page. The kept
    // locator takes the focus, else the first field, else the table; everything shows.
    void showAndFocus() {
        auto* fieldsState = fieldsState_;
        QObject::connect(status_, &QObject::destroyed, [fieldsState] { delete fieldsState; });
        if (auto* loc = window_.findChild<QLineEdit*>(QStringLiteral("locator")); loc && !loc->text().isEmpty()) loc->setFocus();
        else if (!fieldsState_->empty()) fieldsState_->front().widget->setFocus();
        else if (table_) table_->setFocus();
        for (QObject* child : window_.children())
            if (auto* w = qobject_cast<QWidget*>(child)) w->show();
        if (!layout_) window_.adjustSize();
    }

    PromptWindow& window_;
    const Dialog& d_;
    const kel::re::WindowLayout* layout_;
    const std::string& refusal_;
    PageHooks hooks_;
    const QFont font_;
    const Scale sc_;
    const Message asMessage_;
    const std::vector<Button> buttons_;
    const unsigned def_, esc_;

    std::vector<std::string> lines_;
    std::vector<FieldWidget>* fieldsState_ = new std::vector<FieldWidget>();  // deleted with the status line
    QLabel* status_ = nullptr;
    const WindowControl* titleCtl_ = nullptr;
    const WindowControl* infoCtl_ = nullptr;
    std::map<std::string, const WindowControl*> placed_;         // by field name
    std::map<std::string, const WindowControl*> layoutButtons_;  // by plain label
    std::set<std::string> shownLayoutButtons_;
    int buttonsTop_ = 0;
    std::size_t firstBodyLine_ = 0;
    int bodyTop_ = 4;
    QVBoxLayout* flow_ = nullptr;       // where text and unplaced fields go
    QVBoxLayout* lowerFlow_ = nullptr;  // below the placed fields, when there are some
    QVBoxLayout* outer_ = nullptr;      // the column of a page without a layout
    QTableView* table_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace

unsigned buildPage(PromptWindow& window, const Dialog& d, const std::string& refusal, PageHooks hooks) {
    // A new page: the old one goes (its widgets with it).
    qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete window.layout();
    window.setObjectName(qs(d.id));
    window.setWindowTitle(qs(d.caption));

    const kel::re::WindowLayout* layout = nullptr;
    if (!d.windowModule.empty()) layout = &kel::re::findWindow(d.windowModule, d.windowLabel);
    if (layout != nullptr && drawsPages(*layout)) return LayoutPage(window, d, *layout, refusal, std::move(hooks)).build();
    return FormPage(window, d, layout, refusal, std::move(hooks)).build();
}

}  // namespace kel::ui::desktop
