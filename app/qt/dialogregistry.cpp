/*
 * Runs the dialog that matches a record's dynamic type and lists the record types still without
 * one. Both answers come from the map that add fills, so registration has to come first; until
 * then run gives an empty result, which differs from false for a dialog not accepted.
 */
#include "app/qt/dialogregistry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace nj::qt {

std::string recordTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the mangled name is returned instead.
    const std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

bool DialogRegistry::knows(const std::type_info& type) const {
    return runners_.count(std::type_index(type)) != 0;
}

std::vector<std::string> DialogRegistry::unregistered() const {
    std::vector<std::string> missing;
    app::DialogRecords::forEach([&]<class T>() {
        if (!knows(typeid(T))) missing.push_back(recordTypeName(typeid(T)));
    });
    return missing;
}

std::optional<bool> DialogRegistry::run(host::DialogModel& record, QWidget* parent,
                                        host::Prompts& prompts) const {
    // The match is exact: a class derived from a registered record is not found under its base.
    const auto it = runners_.find(std::type_index(typeid(record)));
    if (it == runners_.end()) return std::nullopt;
    return it->second(record, parent, prompts);
}

}  // namespace nj::qt
