#pragma once
// Which Qt dialog shows which dialog record: keyed by the record's dynamic
// type. Only records of the program's list (app/view/dialogrecords.h) can be
// registered, and the registry tells which of them still lack a dialog.
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "app/view/dialogrecords.h"
#include "host/prompts.h"

class QWidget;

namespace nj::qt {

// The readable C++ name of a record type ("nj::stacking::DriftDialog").
std::string recordTypeName(const std::type_info& type);

class DialogRegistry {
  public:
    // Shows the dialog preset from the record, writes the answers back on OK
    // and returns true for OK. prompts serves dialogs that open further dialogs.
    template <class T>
    using Show = std::function<bool(T& record, QWidget* parent, host::Prompts& prompts)>;

    template <class T>
    void add(Show<T> show) {
        static_assert(app::DialogRecords::contains<T>,
                      "a dialog record must be listed in app/view/dialogrecords.h");
        runners_[std::type_index(typeid(T))] = [show](host::DialogModel& record, QWidget* parent,
                                                      host::Prompts& prompts) {
            return show(static_cast<T&>(record), parent, prompts);
        };
    }

    bool knows(const std::type_info& type) const;
    bool knows(const host::DialogModel& record) const { return knows(typeid(record)); }
    // The records of the program's list that have no dialog, by type name.
    std::vector<std::string> unregistered() const;
    // Empty when no dialog is registered for the record's type.
    std::optional<bool> run(host::DialogModel& record, QWidget* parent,
                            host::Prompts& prompts) const;

  private:
    using Runner = std::function<bool(host::DialogModel&, QWidget*, host::Prompts&)>;
    std::unordered_map<std::type_index, Runner> runners_;
};

// Registers the Qt dialog of every dialog record the program has.
void registerStandardDialogs(DialogRegistry& registry);

}  // namespace nj::qt
