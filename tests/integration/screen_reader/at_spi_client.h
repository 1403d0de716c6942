#pragma once
// A screen reader's view of another process, read through AT-SPI on a session bus of the test's
// own: the accessible tree (roles, names, states), pressing, typing into fields, table cells,
// and the events the application sends (name changes of its notifications). The test process is
// the assistive technology; the client under test runs on an X display of the test's own.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace jorvo::apptest {

// What the machine lacks for these tests (the AT-SPI client library, its bus launcher, a session
// bus daemon, Xvfb, xdotool), empty when nothing.
std::string missing_accessibility_tools();

// An owned reference to an accessible object.
struct AccessibleRef {
    AccessibleRef() = default;
    explicit AccessibleRef(AtspiAccessible* object);  // takes the reference
    AtspiAccessible* get() const { return object.get(); }
    explicit operator bool() const { return object != nullptr; }
    std::shared_ptr<AtspiAccessible> object;
};

struct AccessibleNode {
    AccessibleRef ref;
    std::string role;  // AT-SPI's role name ("push button", "text", ...)
    std::string name;
    std::string description;
};

// One event heard: its type ("object:property-change:accessible-name", ...) and the source's
// role and name when it came.
struct HeardEvent {
    std::string type;
    std::string role;
    std::string name;
};

class AtSpiClient {
  public:
    // Connects to the accessibility bus that the session bus at `session_bus_address` hands out.
    explicit AtSpiClient(const std::string& session_bus_address);
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    // The application registered under `name`, waited for.
    AccessibleRef wait_for_application(const std::string& name, std::chrono::seconds limit);
    // Every object under `root` (itself included) that is showing, depth first. The children of
    // big tables (the board's 361 points, long lists) are not walked.
    std::vector<AccessibleNode> showing(const AccessibleRef& root);
    // Waits until `found` returns true for the showing tree of `root`, reading it again and
    // again; false after `limit`.
    bool wait_for_tree(const AccessibleRef& root,
                       const std::function<bool(const std::vector<AccessibleNode>&)>& found,
                       std::chrono::seconds limit);

    static std::string name_of(const AccessibleRef& object);
    static std::string role_of(const AccessibleRef& object);
    enum class State { Showing, Focused, Selected, Enabled };
    static bool has_state(const AccessibleRef& object, State state);
    // The names of its actions; doing one by name; false when it has none of that name.
    static std::vector<std::string> actions(const AccessibleRef& object);
    static bool do_action(const AccessibleRef& object, const std::string& action);
    static bool set_text(const AccessibleRef& object, const std::string& text);
    static bool grab_focus(const AccessibleRef& object);
    // A table's size and one of its cells.
    static int rows(const AccessibleRef& table);
    static int columns(const AccessibleRef& table);
    static AccessibleRef cell(const AccessibleRef& table, int row, int column);

    // Starts recording events of `type` (an AT-SPI event type such as "object:property-change").
    void listen(const std::string& type);
    // Waits (handling the bus meanwhile) until an event matching `accept` has been heard since the
    // recording began; it is then taken out of the record.
    bool wait_for_event(const std::function<bool(const HeardEvent&)>& accept,
                        std::chrono::seconds limit);
    const std::vector<HeardEvent>& heard() const { return heard_; }
    // Handles what has come in on the bus for about `duration`.
    void pump(std::chrono::milliseconds duration);

  private:
    struct Listener;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<HeardEvent> heard_;
    std::string previous_bus_;
    bool had_previous_bus_ = false;
};

}  // namespace jorvo::apptest
