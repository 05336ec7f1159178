/*
 * Finds the runner stored under a record's exact type and calls it; that exact match is what makes
 * the downcast in add() valid.
 */
#include "app/qt/dialogregistry.h"

namespace nj::qt {

bool DialogRegistry::knows(const host::DialogModel& record) const {
    return runners_.count(std::type_index(typeid(record))) != 0;
}

std::optional<bool> DialogRegistry::run(host::DialogModel& record, QWidget* parent,
                                        host::Prompts& prompts) const {
    const auto it = runners_.find(std::type_index(typeid(record)));
    if (it == runners_.end()) return std::nullopt;
    return it->second(record, parent, prompts);
}

}  // namespace nj::qt
