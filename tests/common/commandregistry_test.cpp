// Commands by key: what an unknown key answers, and how the update rule
// decides what runs and what the menu shows.
#include "common/commandregistry.h"

#include <gtest/gtest.h>

namespace nj::common {
namespace {

TEST(CommandRegistry, UnknownKeyIsDisabledAndDoesNotRun) {
    CommandRegistry registry;
    int runs = 0;
    // Added without a rule, a command is enabled, as the state check further down expects.
    registry.add("test.known", "&Known", [&runs] { ++runs; });
    EXPECT_FALSE(registry.has("test.unknown"));
    const CommandState state = registry.state("test.unknown");
    EXPECT_FALSE(state.enabled);
    EXPECT_FALSE(state.checked);
    EXPECT_EQ(state.text, "");
    EXPECT_FALSE(registry.run("test.unknown"));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(registry.has("test.known"));
    EXPECT_TRUE(registry.state("test.known").enabled);
    EXPECT_TRUE(registry.run("test.known"));
    EXPECT_EQ(runs, 1);
}

TEST(CommandRegistry, DisabledRuleBlocksTheHandler) {
    CommandRegistry registry;
    bool enabled = false;
    int runs = 0;
    // The rule captures the flag by reference, so changing the variable later changes its answer
    // without registering again.
    registry.add(
        "test.gated", "&Gated", [&runs] { ++runs; },
        [&enabled] {
            return CommandState{enabled, false, {}};
        });
    EXPECT_FALSE(registry.run("test.gated"));
    EXPECT_EQ(runs, 0);
    enabled = true;  // the rule is asked again at every run
    EXPECT_TRUE(registry.run("test.gated"));
    EXPECT_EQ(runs, 1);
}

TEST(CommandRegistry, RuleTextReplacesTheMenuTextOnlyWhenGiven) {
    CommandRegistry registry;
    std::string driverName;
    registry.add(
        "test.connect", "Connect &0", [] {},
        [&driverName] {
            return CommandState{true, true, driverName};
        });
    // The rule's text is still empty here, so the state falls back to the text given to add, while
    // the checked flag is taken from the rule.
    EXPECT_EQ(registry.state("test.connect").text, "Connect &0");
    EXPECT_TRUE(registry.state("test.connect").checked);
    driverName = "Sky simulator";
    EXPECT_EQ(registry.state("test.connect").text, "Sky simulator");
    // text() keeps giving the registered text; what the rule supplies appears only in state().
    EXPECT_EQ(registry.text("test.connect"), "Connect &0");
}

TEST(CommandRegistry, KeysAreListedOnceAndSorted) {
    CommandRegistry registry;
    registry.add("b.second", "B", [] {});
    registry.add("a.first", "A", [] {});
    // Adding a key again replaces its earlier entry rather than making a second one, so the later
    // text is the one found.
    registry.add("b.second", "B again", [] {});
    EXPECT_EQ(registry.keys(), (std::vector<std::string>{"a.first", "b.second"}));
    EXPECT_EQ(registry.text("b.second"), "B again");
}

TEST(CommandRegistry, AHoldDisablesItsCommandsAndTellsWhichWasTried) {
    CommandRegistry registry;
    bool busy = false;
    int runs = 0;
    std::vector<std::string> refused;
    registry.add("test.held", "&Held", [&runs] { ++runs; });
    registry.add(
        "test.checked", "&Checked", [&runs] { ++runs; },
        [] {
            return CommandState{true, true, "Checked now"};
        });
    registry.add("test.free", "&Free", [&runs] { ++runs; });
    // The hold covers just the listed keys. Its condition is asked anew each time, so flipping
    // busy takes effect at once, and the last callback hears of each refused run.
    registry.holdWhile(
        {"test.held", "test.checked"}, [&busy] { return busy; },
        [&refused](const std::string& text) { refused.push_back(text); });

    EXPECT_TRUE(registry.run("test.held"));
    busy = true;
    // Asking for the state during a hold is no attempt: the refused list below holds only the two
    // run calls.
    EXPECT_FALSE(registry.state("test.held").enabled);
    const CommandState checked = registry.state("test.checked");
    EXPECT_FALSE(checked.enabled);
    EXPECT_TRUE(checked.checked);  // its own rule still gives the rest
    EXPECT_EQ(checked.text, "Checked now");
    EXPECT_FALSE(registry.run("test.held"));
    EXPECT_FALSE(registry.run("test.checked"));
    EXPECT_TRUE(registry.run("test.free"));
    // The callback gets the registered text, "&Checked", although the rule currently shows
    // "Checked now".
    EXPECT_EQ(refused, (std::vector<std::string>{"&Held", "&Checked"}));
    // One run of the held command before the hold began and one of the free command during it.
    EXPECT_EQ(runs, 2);
    busy = false;
    EXPECT_TRUE(registry.run("test.checked"));
    EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace nj::common
