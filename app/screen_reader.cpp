/*
 * Gives self-drawn windows an ATK accessible object whose answers come from the ReaderFacts stored
 * on their GTK widget. Describing a window stores the facts and redirects its widget class's
 * get_accessible to AccessibleOf, which makes the object when it is first asked for. The object's
 * callbacks go from the accessible to the widget to the facts, so newly set facts count at once.
 * Changes travel the other way: tellScreenReaders emits the ATK signals, and for a list it also
 * brings the row objects up to date.
 */
#include "app/screen_reader.h"

#include <wx/window.h>

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <memory>

namespace {

// Kept on the window's GTK widget, freed with it.
struct Described {
    // Replaced as a whole when the window is described again, while rows stays as it is until the
    // next SyncRows.
    ReaderFacts facts;
    // The rows last told, as objects of their own (a list's children).
    std::vector<AtkObject*> rows;
    // Gives up only the references held here; a row that a screen reader still holds lives on
    // until that reference goes too.
    ~Described()
    {
        for (AtkObject* row : rows)
            g_object_unref(row);
    }
};

// A widget can have facts without an accessible, as long as nobody has asked for one.
const char* const FactsKey = "chorlet-reader-facts";
const char* const AccessibleKey = "chorlet-reader-accessible";

std::function<void()>& Describer()
{
    static std::function<void()> describe;
    return describe;
}

// The accessible can outlive its widget when a reader still holds it, and GTK then returns no
// widget. Callers must therefore expect null.
Described* FactsOf(AtkObject* accessible)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    return widget ? static_cast<Described*>(g_object_get_data(G_OBJECT(widget), FactsKey)) : nullptr;
}

// The name is asked afresh: a tool tip, a value or a lyric line changes.
const gchar* NameOf(AtkObject* accessible)
{
    Described* described = FactsOf(accessible);
    if (described == nullptr || !described->facts.name)
        return "";
    // ATK hands out the name without a copy; it is kept until asked again.
    const std::string name = described->facts.name();
    // The copy is needed because name ends with this call. Storing a new copy under the same key
    // frees the previous one, so a returned pointer is good only until the next call for this
    // accessible.
    g_object_set_data_full(G_OBJECT(accessible), "chorlet-reader-name", g_strdup(name.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(accessible), "chorlet-reader-name"));
}

AtkRole RoleOf(AtkObject* accessible)
{
    Described* described = FactsOf(accessible);
    // An accessible whose widget is gone still has to answer with some role.
    if (described == nullptr)
        return ATK_ROLE_PANEL;
    switch (described->facts.role) {
    case ReaderRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case ReaderRole::Slider:
        return ATK_ROLE_SLIDER;
    case ReaderRole::Label:
        return ATK_ROLE_LABEL;
    case ReaderRole::List:
        return ATK_ROLE_LIST;
    }
    return ATK_ROLE_PANEL;
}

void DescribeAll()
{
    // The describer may itself cause an accessible to be asked for, which leads back here through
    // AccessibleOf. The flag ends that recursion.
    static bool describing = false;
    if (describing || !Describer())
        return;
    describing = true;
    Describer()();
    describing = false;
}

// A row of a list: a name and its place.
struct RowAccessible {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent type.
    AtkObject parent;
    int index;
};
struct RowAccessibleClass {
    AtkObjectClass parent;
};
G_DEFINE_TYPE(RowAccessible, row_accessible, ATK_TYPE_OBJECT)
gint RowIndex(AtkObject* row)
{
    // Set once in SyncRows and never renumbered, which holds because rows are added and removed
    // only at the end.
    return reinterpret_cast<RowAccessible*>(row)->index;
}
void row_accessible_class_init(RowAccessibleClass* klass)
{
    ATK_OBJECT_CLASS(klass)->get_index_in_parent = RowIndex;
}
void row_accessible_init(RowAccessible*) {}

// A drawn control: one type whose interfaces serve every role; the role
// decides which of them says anything (a button's value is empty, a
// slider has no action).
struct DrawnAccessible {
    GtkWidgetAccessible parent;
};
struct DrawnAccessibleClass {
    GtkWidgetAccessibleClass parent;
};
// Declared ahead because the type macro below refers to both functions.
void drawn_action_init(AtkActionIface* iface);
void drawn_value_init(AtkValueIface* iface);
G_DEFINE_TYPE_WITH_CODE(DrawnAccessible, drawn_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, drawn_action_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, drawn_value_init))

void SyncRows(AtkObject* list, Described* described)
{
    // Row objects stand for places, not for songs. When the list a, b, c loses a, the third object
    // is dropped and the first two are renamed b and c.
    const std::vector<std::string> names =
        described->facts.rows ? described->facts.rows() : std::vector<std::string>();
    while (described->rows.size() > names.size()) {
        g_object_unref(described->rows.back());
        described->rows.pop_back();
    }
    while (described->rows.size() < names.size()) {
        AtkObject* row = ATK_OBJECT(g_object_new(row_accessible_get_type(), nullptr));
        // The size before the push is the new row's own place: with three rows there, it gets 3.
        reinterpret_cast<RowAccessible*>(row)->index = static_cast<int>(described->rows.size());
        atk_object_set_role(row, ATK_ROLE_LIST_ITEM);
        atk_object_set_parent(row, list);
        described->rows.push_back(row);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // Setting a name sends a change notice, so rows whose name is the same are left alone. A
        // new row has no name yet and always gets one.
        const gchar* told = atk_object_get_name(described->rows[i]);
        if (told == nullptr || names[i] != told)
            atk_object_set_name(described->rows[i], names[i].c_str());
    }
}

gint ChildCount(AtkObject* accessible)
{
    Described* described = FactsOf(accessible);
    if (described == nullptr || described->facts.role != ReaderRole::List)
        return 0;
    // Synchronised here and in Child, so that the count and the rows follow the current names even
    // if nobody called tellScreenReaders.
    SyncRows(accessible, described);
    return static_cast<gint>(described->rows.size());
}

AtkObject* Child(AtkObject* accessible, gint index)
{
    Described* described = FactsOf(accessible);
    if (described == nullptr || described->facts.role != ReaderRole::List)
        return nullptr;
    SyncRows(accessible, described);
    if (index < 0 || static_cast<size_t>(index) >= described->rows.size())
        return nullptr;
    // ATK's ref_child hands the caller a reference to release; the one in rows remains ours.
    return ATK_OBJECT(g_object_ref(described->rows[static_cast<size_t>(index)]));
}

void drawn_accessible_class_init(DrawnAccessibleClass* klass)
{
    AtkObjectClass* object = ATK_OBJECT_CLASS(klass);
    object->get_name = NameOf;
    object->get_role = RoleOf;
    object->get_n_children = ChildCount;
    object->ref_child = Child;
}
void drawn_accessible_init(DrawnAccessible*) {}

// A button without a press function counts as having no action.
bool IsButton(AtkAction* action)
{
    Described* described = FactsOf(ATK_OBJECT(action));
    return described != nullptr && described->facts.role == ReaderRole::PushButton && described->facts.press;
}

gboolean PressLater(gpointer data)
{
    GtkWidget* widget = static_cast<GtkWidget*>(data);
    // Looked up again because the window may have been given other facts since the press was
    // queued.
    if (auto* described = static_cast<Described*>(g_object_get_data(G_OBJECT(widget), FactsKey)))
        if (described->facts.press)
            described->facts.press();
    // Drops the reference do_action took; returning G_SOURCE_REMOVE then makes this a single
    // press.
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
}

void drawn_action_init(AtkActionIface* iface)
{
    iface->get_n_actions = [](AtkAction* action) -> gint { return IsButton(action) ? 1 : 0; };
    iface->get_name = [](AtkAction* action, gint i) -> const gchar* {
        return IsButton(action) && i == 0 ? "click" : nullptr;
    };
    iface->do_action = [](AtkAction* action, gint i) -> gboolean {
        if (!IsButton(action) || i != 0)
            return FALSE;
        // Pressed from the main loop, as GTK's own buttons are: the screen
        // reader's call returns first, and a dialog the press opens does
        // not run inside it.
        GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
        // The reference keeps the widget's memory valid until PressLater has run. TRUE below thus
        // means queued, not yet pressed.
        g_idle_add(PressLater, g_object_ref(widget));
        return TRUE;
    };
}

bool IsSlider(AtkValue* value)
{
    Described* described = FactsOf(ATK_OBJECT(value));
    return described != nullptr && described->facts.role == ReaderRole::Slider && described->facts.value;
}

// Reads the facts without a null check, so call it only after IsSlider has returned true. A bound
// that was not given counts as 0.
double Bound(AtkValue* value, bool maximum)
{
    const ReaderFacts& facts = FactsOf(ATK_OBJECT(value))->facts;
    const std::function<double()>& bound = maximum ? facts.maximum : facts.minimum;
    return bound ? bound() : 0.0;
}

void drawn_value_init(AtkValueIface* iface)
{
    iface->get_current_value = [](AtkValue* value, GValue* out) {
        // The value must arrive zeroed, as g_value_init requires. It is set up for non-sliders
        // too, so that the caller gets a double in either case.
        g_value_init(out, G_TYPE_DOUBLE);
        g_value_set_double(out, IsSlider(value) ? FactsOf(ATK_OBJECT(value))->facts.value() : 0.0);
    };
    iface->get_minimum_value = [](AtkValue* value, GValue* out) {
        g_value_init(out, G_TYPE_DOUBLE);
        g_value_set_double(out, IsSlider(value) ? Bound(value, false) : 0.0);
    };
    iface->get_maximum_value = [](AtkValue* value, GValue* out) {
        g_value_init(out, G_TYPE_DOUBLE);
        g_value_set_double(out, IsSlider(value) ? Bound(value, true) : 0.0);
    };
    iface->get_value_and_text = [](AtkValue* value, gdouble* current, gchar** text) {
        *current = IsSlider(value) ? FactsOf(ATK_OBJECT(value))->facts.value() : 0.0;
        // The caller may pass no place for the text; null in it means that there is only the
        // number.
        if (text)
            *text = nullptr;
    };
    iface->get_range = [](AtkValue* value) -> AtkRange* {
        // The caller owns the new range and frees it.
        return IsSlider(value) ? atk_range_new(Bound(value, false), Bound(value, true), nullptr) : nullptr;
    };
}

// What get_accessible was before TakeOver; AccessibleOf falls back on it for widgets without
// facts.
AtkObject* (*ToolkitAccessible)(GtkWidget*) = nullptr;

// Replaces the accessible object GTK makes for wx's windows: a described
// window gets one that tells its facts, every other keeps GTK's own.
AtkObject* AccessibleOf(GtkWidget* widget)
{
    if (g_object_get_data(G_OBJECT(widget), FactsKey) == nullptr)
        DescribeAll();
    // Tested a second time because DescribeAll may just have given this widget its facts.
    if (g_object_get_data(G_OBJECT(widget), FactsKey) == nullptr)
        return ToolkitAccessible(widget);
    auto* accessible = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(widget), AccessibleKey));
    if (accessible == nullptr) {
        // The "widget" property is the link that FactsOf follows back to the facts.
        accessible = ATK_OBJECT(g_object_new(drawn_accessible_get_type(), "widget", widget, nullptr));
        atk_object_initialize(accessible, widget);
        // The widget takes over the only reference made here, so later calls return the same
        // object and callers get it without a reference of their own.
        g_object_set_data_full(G_OBJECT(widget), AccessibleKey, accessible, g_object_unref);
    }
    return accessible;
}

void TakeOver(GtkWidget* widget)
{
    // wx makes every window's GTK widget of one class of its own; its
    // accessible objects are made by this class's function.
    auto* klass = GTK_WIDGET_GET_CLASS(widget);
    // Without this test a second described window would save AccessibleOf as the toolkit's
    // function, and AccessibleOf would call itself without end for a widget without facts.
    if (klass->get_accessible == AccessibleOf)
        return;
    // Saved before the replacement, since the next line overwrites it. The change is to the class,
    // so undescribed widgets of that class pass through AccessibleOf too.
    ToolkitAccessible = klass->get_accessible;
    klass->get_accessible = AccessibleOf;
}

}  // namespace

void describeForScreenReaders(wxWindow* window, ReaderFacts facts)
{
    // A window that wx draws itself has an inner widget, m_wxwindow; others have only m_widget.
    // tellScreenReaders must choose the same way to find the data stored here.
    GtkWidget* widget = window->m_wxwindow ? window->m_wxwindow : window->m_widget;
    if (widget == nullptr)
        return;
    TakeOver(widget);
    if (auto* described = static_cast<Described*>(g_object_get_data(G_OBJECT(widget), FactsKey))) {
        // Changed in place, so the accessible and the row objects a reader may already know stay
        // the same.
        described->facts = std::move(facts);
        return;
    }
    auto* described = new Described{std::move(facts), {}};
    g_object_set_data_full(G_OBJECT(widget), FactsKey, described,
                           [](gpointer data) { delete static_cast<Described*>(data); });
}

void tellScreenReaders(wxWindow* window)
{
    GtkWidget* widget = window->m_wxwindow ? window->m_wxwindow : window->m_widget;
    auto* accessible =
        widget ? static_cast<AtkObject*>(g_object_get_data(G_OBJECT(widget), AccessibleKey)) : nullptr;
    auto* described =
        widget ? static_cast<Described*>(g_object_get_data(G_OBJECT(widget), FactsKey)) : nullptr;
    // No accessible means that nobody has asked about this window, so there is nobody to tell.
    if (accessible == nullptr || described == nullptr)
        return;
    g_object_notify(G_OBJECT(accessible), "accessible-name");
    switch (described->facts.role) {
    case ReaderRole::Slider:
        if (described->facts.value)
            g_signal_emit_by_name(accessible, "value-changed", described->facts.value(), nullptr);
        break;
    case ReaderRole::List: {
        // Rows past the new end are told gone while they still exist; rows
        // that stay and change their name say so themselves.
        const size_t before = described->rows.size();
        // Counted before SyncRows, which releases the surplus rows. Going from 5 rows to 3
        // announces 4 and then 3 as removed, last first, so each index is still right when it is
        // sent.
        const size_t after = described->facts.rows ? described->facts.rows().size() : 0;
        for (size_t row = before; row > after; --row)
            g_signal_emit_by_name(accessible, "children-changed::remove", static_cast<gint>(row - 1),
                                  described->rows[row - 1]);
        SyncRows(accessible, described);
        // Runs only when the list grew: from 3 rows to 5 it announces 3 and 4, whose objects
        // SyncRows has just made.
        for (size_t row = before; row < described->rows.size(); ++row)
            g_signal_emit_by_name(accessible, "children-changed::add", static_cast<gint>(row),
                                  described->rows[row]);
        break;
    }
    case ReaderRole::PushButton:
    case ReaderRole::Label:
        break;
    }
}

void setScreenReaderDescriber(std::function<void()> describe)
{
    // Only stored here, replacing any earlier one; DescribeAll runs it when needed. An empty
    // function switches that off.
    Describer() = std::move(describe);
}
