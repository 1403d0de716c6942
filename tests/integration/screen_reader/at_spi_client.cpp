/*
 * Finds an application on the accessibility bus by name, reads its tree of objects and acts on
 * them, as a screen reader would. Constructing the client points the whole process at one session
 * bus, and the destructor puts the earlier session address back. The lookups hand out counted
 * references, from which names, states, tables and actions are then read. Events take a second
 * path: listen() registers a callback that fills a shared list, pump() runs the GLib loop that
 * delivers them, and wait_for_event() takes them out, so listening must begin before the act that
 * causes the event. Built without the library, stubs give empty answers.
 */
#include "at_spi_client.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#ifdef JORVO_HAVE_ATSPI
#include <atspi/atspi.h>
#endif

namespace jorvo::apptest {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Tables with more children than this are read as one object: the board's points are checked
// through the table interface instead.
constexpr int kBigTable = 60;

}  // namespace

// An empty result means that everything was found. Each entry starts with a space and ends with a
// semicolon so that several run on as one sentence: with just Xvfb absent the text is " Xvfb
// (xvfb);". The programs are looked for at fixed paths, not through PATH, so one installed
// elsewhere counts as missing.
std::string missing_accessibility_tools() {
    std::string missing;
#ifndef JORVO_HAVE_ATSPI
    missing += " the AT-SPI client library (libatspi2.0-dev);";
#endif
    if (!fs::exists("/usr/libexec/at-spi-bus-launcher")) {
        missing += " the AT-SPI bus launcher (at-spi2-core);";
    }
    if (!fs::exists("/usr/bin/dbus-daemon")) missing += " dbus-daemon (dbus-daemon);";
    if (!fs::exists("/usr/bin/dbus-send")) missing += " dbus-send (dbus-bin);";
    if (!fs::exists("/usr/bin/Xvfb")) missing += " Xvfb (xvfb);";
    if (!fs::exists("/usr/bin/xdotool")) missing += " xdotool;";
    return missing;
}

#ifdef JORVO_HAVE_ATSPI

// Takes over one reference that the caller already holds and adds none; a borrowed pointer needs
// g_object_ref first, as in listen(). The deleter runs for a null pointer too, which
// g_object_unref does not accept, hence the test.
AccessibleRef::AccessibleRef(AtspiAccessible* o)
    : object(o, [](AtspiAccessible* p) {
          if (p) g_object_unref(p);
      }) {}

namespace {

// Takes ownership of a string allocated by GLib: it is copied, then freed. Null, which a failed
// call may return, becomes an empty string.
std::string take_string(gchar* text) {
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// Setting the pointer back to null matters as much as freeing it: GLib expects an empty error on
// entry, and the callers here reuse one variable for call after call.
void clear(GError*& error) {
    if (error) g_error_free(error);
    error = nullptr;
}

}  // namespace

// The address of this record is handed to the library as callback data, so each one lives on the
// heap and stays put while listeners_ grows. The type is kept because deregistering has to name it
// again.
struct AtSpiClient::Listener {
    AtSpiClient* owner = nullptr;
    std::string type;
    AtspiEventListener* listener = nullptr;
};

AtSpiClient::AtSpiClient(const std::string& session_bus_address) {
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        previous_bus_ = previous;
        had_previous_bus_ = true;
    }
    // Must come before atspi_init(), which looks for its bus through the environment.
    setenv("DBUS_SESSION_BUS_ADDRESS", session_bus_address.c_str(), 1);
    // The library takes a bus named in the environment or on an X display before it asks the
    // session bus: neither may lead it to another session's bus.
    unsetenv("AT_SPI_BUS_ADDRESS");
    const char* display = std::getenv("DISPLAY");
    // A copy, because the pointer from getenv may no longer be valid once the variable is unset.
    const std::string kept_display = display ? display : "";
    unsetenv("DISPLAY");
    atspi_init();
    if (!kept_display.empty()) setenv("DISPLAY", kept_display.c_str(), 1);
}

// Listeners are deregistered before their records are destroyed, since the callback holds a raw
// pointer to its record, and all of that happens before the library itself is shut down.
AtSpiClient::~AtSpiClient() {
    for (auto& l : listeners_) {
        atspi_event_listener_deregister(l->listener, l->type.c_str(), nullptr);
        g_object_unref(l->listener);
    }
    listeners_.clear();
    atspi_exit();
    if (had_previous_bus_) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previous_bus_.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// Runs whatever is ready without blocking, then sleeps briefly so that waiting does not spin. The
// body comes before the time check, so even a duration of zero handles the pending events once.
// Listener callbacks run on the calling thread in here.
void AtSpiClient::pump(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < end);
}

// Looks about every 200 ms and gives an empty reference when the limit passes. The time is checked
// before each look, so a limit of zero does not look at all.
AccessibleRef AtSpiClient::wait_for_application(const std::string& name,
                                                std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        AccessibleRef desktop(atspi_get_desktop(0));
        // Applications that register after the first look are only seen in a fresh read.
        atspi_accessible_clear_cache(desktop.get());
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(desktop.get(), &error);
        clear(error);
        for (int i = 0; i < count; ++i) {
            AccessibleRef app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
            clear(error);
            if (app && name_of(app) == name) {
                // Names change under the test's eyes (announcements): read them fresh each time.
                atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
                return app;
            }
        }
        pump(std::chrono::milliseconds(200));
    }
    return {};
}

// The cache is cleared first so that a changed name is seen. A missing object and a failed read
// both give an empty string, the same as an object without a name.
std::string AtSpiClient::name_of(const AccessibleRef& object) {
    if (!object) return {};
    GError* error = nullptr;
    atspi_accessible_clear_cache(object.get());
    std::string name = take_string(atspi_accessible_get_name(object.get(), &error));
    clear(error);
    return name;
}

std::string AtSpiClient::role_of(const AccessibleRef& object) {
    if (!object) return {};
    GError* error = nullptr;
    std::string role = take_string(atspi_accessible_get_role_name(object.get(), &error));
    clear(error);
    return role;
}

// States are read fresh, as names are. A missing object or an unreadable state set counts as not
// having the state.
bool AtSpiClient::has_state(const AccessibleRef& object, State state) {
    if (!object) return false;
    atspi_accessible_clear_cache(object.get());
    AtspiStateSet* states = atspi_accessible_get_state_set(object.get());
    if (!states) return false;
    // The last branch takes every value not named before it: a new State added without its own
    // case would be asked as enabled.
    const AtspiStateType wanted = state == State::Showing    ? ATSPI_STATE_SHOWING
                                  : state == State::Focused  ? ATSPI_STATE_FOCUSED
                                  : state == State::Selected ? ATSPI_STATE_SELECTED
                                                             : ATSPI_STATE_ENABLED;
    const bool has = atspi_state_set_contains(states, wanted);
    g_object_unref(states);
    return has;
}

// Lists the visible objects depth first, each parent before its children. An object that is not
// showing is left out together with everything below it, and the root itself is not listed.
std::vector<AccessibleNode> AtSpiClient::showing(const AccessibleRef& root) {
    std::vector<AccessibleNode> found;
    std::function<void(const AccessibleRef&)> walk = [&](const AccessibleRef& object) {
        if (!object || !has_state(object, State::Showing)) return;
        GError* error = nullptr;
        AccessibleNode node;
        node.ref = object;
        node.role = role_of(object);
        node.name = name_of(object);
        node.description = take_string(atspi_accessible_get_description(object.get(), &error));
        clear(error);
        found.push_back(node);
        const int count = atspi_accessible_get_child_count(object.get(), &error);
        clear(error);
        // The table is already in the list at this point; its children are what is skipped. A 19
        // by 19 table has 361 children and is cut off here, while one with exactly 60 is still
        // walked.
        if (node.role == "table" && count > kBigTable) return;
        for (int i = 0; i < count; ++i) {
            AccessibleRef child(atspi_accessible_get_child_at_index(object.get(), i, &error));
            clear(error);
            walk(child);
        }
    };
    const int apps = [&] {
        GError* error = nullptr;
        const int n = atspi_accessible_get_child_count(root.get(), &error);
        clear(error);
        return n;
    }();
    // The application object itself is not "showing"; its windows are.
    GError* error = nullptr;
    for (int i = 0; i < apps; ++i) {
        AccessibleRef window(atspi_accessible_get_child_at_index(root.get(), i, &error));
        clear(error);
        walk(window);
    }
    return found;
}

bool AtSpiClient::wait_for_tree(
    const AccessibleRef& root, const std::function<bool(const std::vector<AccessibleNode>&)>& found,
    std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (found(showing(root))) return true;
        pump(std::chrono::milliseconds(200));
    }
    // One more look after the deadline catches a change that arrived during the last pump, and
    // lets a limit of zero still check the tree once.
    return found(showing(root));
}

// The position of a name in the result is the index of the action, which do_action() relies on. An
// unreadable name is therefore kept as an empty string, not dropped.
std::vector<std::string> AtSpiClient::actions(const AccessibleRef& object) {
    std::vector<std::string> names;
    AtspiAction* action = object ? atspi_accessible_get_action_iface(object.get()) : nullptr;
    if (!action) return names;
    GError* error = nullptr;
    const int count = atspi_action_get_n_actions(action, &error);
    clear(error);
    for (int i = 0; i < count; ++i) {
        names.push_back(take_string(atspi_action_get_action_name(action, i, &error)));
        clear(error);
    }
    g_object_unref(action);
    return names;
}

// Performs the first action with exactly this name. False covers both an object that does not
// offer it and an action that the call reports as not done.
bool AtSpiClient::do_action(const AccessibleRef& object, const std::string& wanted) {
    const std::vector<std::string> names = actions(object);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != wanted) continue;
        AtspiAction* action = atspi_accessible_get_action_iface(object.get());
        GError* error = nullptr;
        const bool done = atspi_action_do_action(action, static_cast<int>(i), &error);
        clear(error);
        g_object_unref(action);
        return done;
    }
    return false;
}

// Replaces the whole content rather than inserting into it. False also covers an object without
// the editable text interface.
bool AtSpiClient::set_text(const AccessibleRef& object, const std::string& text) {
    AtspiEditableText* editable =
        object ? atspi_accessible_get_editable_text_iface(object.get()) : nullptr;
    if (!editable) return false;
    GError* error = nullptr;
    const bool done = atspi_editable_text_set_text_contents(editable, text.c_str(), &error);
    clear(error);
    g_object_unref(editable);
    return done;
}

// The result tells how the request was answered; has_state() with State::Focused shows whether the
// focus has arrived.
bool AtSpiClient::grab_focus(const AccessibleRef& object) {
    AtspiComponent* component =
        object ? atspi_accessible_get_component_iface(object.get()) : nullptr;
    if (!component) return false;
    GError* error = nullptr;
    const bool done = atspi_component_grab_focus(component, &error);
    clear(error);
    g_object_unref(component);
    return done;
}

// Gives -1 for an object that is no table, which keeps it apart from a table with zero rows.
int AtSpiClient::rows(const AccessibleRef& table) {
    AtspiTable* t = table ? atspi_accessible_get_table_iface(table.get()) : nullptr;
    if (!t) return -1;
    GError* error = nullptr;
    const int n = atspi_table_get_n_rows(t, &error);
    clear(error);
    g_object_unref(t);
    return n;
}

int AtSpiClient::columns(const AccessibleRef& table) {
    AtspiTable* t = table ? atspi_accessible_get_table_iface(table.get()) : nullptr;
    if (!t) return -1;
    GError* error = nullptr;
    const int n = atspi_table_get_n_columns(t, &error);
    clear(error);
    g_object_unref(t);
    return n;
}

// The cell holds its own reference, so it outlives the table interface released here. An object
// that is no table gives an empty reference.
AccessibleRef AtSpiClient::cell(const AccessibleRef& table, int row, int column) {
    AtspiTable* t = table ? atspi_accessible_get_table_iface(table.get()) : nullptr;
    if (!t) return {};
    GError* error = nullptr;
    AccessibleRef found(atspi_table_get_accessible_at(t, row, column, &error));
    clear(error);
    g_object_unref(t);
    return found;
}

void AtSpiClient::listen(const std::string& type) {
    auto l = std::make_unique<Listener>();
    l->owner = this;
    l->type = type;
    l->listener = atspi_event_listener_new(
        [](AtspiEvent* event, void* data) {
            auto* self = static_cast<Listener*>(data);
            HeardEvent heard;
            heard.type = event->type ? event->type : "";
            if (event->source) {
                // The event merely lends its source, and AccessibleRef will drop one reference, so
                // one is added here first.
                AccessibleRef source(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
                // Role and name are read now, as the event is delivered, because the object may
                // have changed by the time a test asks.
                heard.role = role_of(source);
                heard.name = name_of(source);
            }
            self->owner->heard_.push_back(heard);
            // The callback frees the event, so everything needed from it must have been copied
            // into heard before this line.
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        l.get(), nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(l->listener, type.c_str(), &error);
    clear(error);
    listeners_.push_back(std::move(l));
}

// Events heard before the call count too. The first one accepted is removed and the rest stay for
// later calls, so events can be awaited in another order than they came. The predicate must not
// pump, because a callback would then add to heard_ while it is being walked.
bool AtSpiClient::wait_for_event(const std::function<bool(const HeardEvent&)>& accept,
                                 std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        for (auto it = heard_.begin(); it != heard_.end(); ++it) {
            if (accept(*it)) {
                heard_.erase(it);
                return true;
            }
        }
        // Checked after the scan, so that events from the last pump are still looked at and a
        // limit of zero searches what has already been heard.
        if (Clock::now() >= deadline) return false;
        pump(std::chrono::milliseconds(50));
    }
}

#else  // without the AT-SPI library every call finds nothing; the test fails before it asks

AccessibleRef::AccessibleRef(AtspiAccessible*) {}
// Empty but defined, because destroying listeners_ needs the complete type.
struct AtSpiClient::Listener {};
AtSpiClient::AtSpiClient(const std::string&) {}
AtSpiClient::~AtSpiClient() = default;
AccessibleRef AtSpiClient::wait_for_application(const std::string&, std::chrono::seconds) {
    return {};
}
std::vector<AccessibleNode> AtSpiClient::showing(const AccessibleRef&) {
    return {};
}
// Returns at once, without calling the predicate or waiting out the limit.
bool AtSpiClient::wait_for_tree(const AccessibleRef&,
                                const std::function<bool(const std::vector<AccessibleNode>&)>&,
                                std::chrono::seconds) {
    return false;
}
std::string AtSpiClient::name_of(const AccessibleRef&) {
    return {};
}
std::string AtSpiClient::role_of(const AccessibleRef&) {
    return {};
}
bool AtSpiClient::has_state(const AccessibleRef&, State) {
    return false;
}
std::vector<std::string> AtSpiClient::actions(const AccessibleRef&) {
    return {};
}
bool AtSpiClient::do_action(const AccessibleRef&, const std::string&) {
    return false;
}
bool AtSpiClient::set_text(const AccessibleRef&, const std::string&) {
    return false;
}
bool AtSpiClient::grab_focus(const AccessibleRef&) {
    return false;
}
int AtSpiClient::rows(const AccessibleRef&) {
    return -1;
}
int AtSpiClient::columns(const AccessibleRef&) {
    return -1;
}
AccessibleRef AtSpiClient::cell(const AccessibleRef&, int, int) {
    return {};
}
void AtSpiClient::listen(const std::string&) {}
bool AtSpiClient::wait_for_event(const std::function<bool(const HeardEvent&)>&,
                                 std::chrono::seconds) {
    return false;
}
void AtSpiClient::pump(std::chrono::milliseconds) {}

#endif

}  // namespace jorvo::apptest
