#include "container/QNArr.h"

#include <cstring>

#include "container/QNElement.h"
#include "runtime/QNVar.h"
#include "util/QNCommon.h"

namespace qn::container {

QNArr::~QNArr() { clear(); }

template <class T>
void QNArr::setIndexed(uint32_t index, const T& value) {
    if (index >= items.size()) items.resize(std::size_t(index) + 1);
    std::unique_ptr<QNVar>& entry = items[index];
    if (entry)
        element::assign(*entry, value);
    else
        entry = element::make(value);
}

template <class T>
void QNArr::setNamed(const std::string& key, const T& value) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) {
        setIndexed(index, value);
        return;
    }
    auto it = namedItems.find(key);
    if (it != namedItems.end())
        element::assign(*it->second, value);
    else
        namedItems.emplace(key, element::make(value));
}

void QNArr::push(double value) { items.push_back(element::make(value)); }
void QNArr::push(const std::string& value) { items.push_back(element::make(value)); }
void QNArr::push(QNObject* value) { items.push_back(element::make(value)); }
void QNArr::push(const QNVar* value) {
    element::dispatch(value, [this](const auto& v) { push(v); });
}

void QNArr::set(uint32_t index, double value) { setIndexed(index, value); }
void QNArr::set(uint32_t index, const std::string& value) { setIndexed(index, value); }
void QNArr::set(uint32_t index, QNObject* value) { setIndexed(index, value); }
void QNArr::set(uint32_t index, const QNVar* value) {
    element::dispatch(value, [this, index](const auto& v) { setIndexed(index, v); });
}

void QNArr::set(const std::string& key, double value) { setNamed(key, value); }
void QNArr::set(const std::string& key, const std::string& value) { setNamed(key, value); }
void QNArr::set(const std::string& key, QNObject* value) { setNamed(key, value); }
void QNArr::set(const std::string& key, const QNVar* value) {
    element::dispatch(value, [this, &key](const auto& v) { setNamed(key, v); });
}

QNVar* QNArr::get(uint32_t index) const { return index < items.size() ? items[index].get() : nullptr; }

QNVar* QNArr::get(const std::string& key) const {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) return get(index);
    auto it = namedItems.find(key);
    return it != namedItems.end() ? it->second.get() : nullptr;
}

void QNArr::remove(uint32_t index) {
    if (index < items.size()) items.erase(items.begin() + index);
}

void QNArr::remove(const std::string& key) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index))
        remove(index);
    else
        namedItems.erase(key);
}

void QNArr::clear() {
    items.clear();
    namedItems.clear();
}

bool QNArr::findUint32Key(uint32_t& index, const QNVar* value) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (element::matches(items[i].get(), value)) {
            index = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

bool QNArr::findStringKey(std::string& key, const QNVar* value) const {
    for (const auto& [name, item] : namedItems) {
        if (element::matches(item.get(), value)) {
            key = name;
            return true;
        }
    }
    return false;
}

void QNArr::fromSplitString(const char* text, const char* delimiters) {
    if (!text) return;
    if (!delimiters) delimiters = "";
    const char* p = text;
    while (*p) {
        p += std::strspn(p, delimiters);
        if (!*p) break;
        const std::size_t n = std::strcspn(p, delimiters);
        push(std::string(p, n));
        p += n;
    }
}

bool QNArr::matches(const QNVar* element, const QNVar* value) { return element::matches(element, value); }

}  // namespace qn::container
