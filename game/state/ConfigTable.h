#pragma once
// Containers for the configuration tables: a row (or text list) is a vector of
// text fields, a table a vector of rows, the shop a vector of pages of goods.
//
// They are std::vectors with one difference: reading by index past the end
// (or at a negative index converted to size_t) yields an empty element and a
// log line naming the table, row and index, instead of reading out of range.
// An empty field converts to 0 with iniHelper::string2int, so a field the
// data file lacks reads as "" or 0. Each missing place is logged once.
//
// The loader fills them through the std::vector base (split, push_back);
// afterwards the game only reads them.
#include <cstddef>
#include <string>
#include <vector>

namespace configdetail {
// Logs "configuration has no entry <index> in <where>" once per place.
void reportMissing(const std::string& where, size_t index);
}  // namespace configdetail

template <class T>
class ConfigVector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    ConfigVector() = default;
    ConfigVector(const std::vector<T>& v) : std::vector<T>(v) {}
    ConfigVector(std::vector<T>&& v) : std::vector<T>(std::move(v)) {}

    // Safe read: an empty element when i is past the end.
    const T& operator[](size_t i) const
    {
        if (i < this->size()) return std::vector<T>::operator[](i);
        configdetail::reportMissing(where_, i);
        return emptyElement();
    }

    // Where this vector sits ("monsterTable row 3"), for the log line.
    const std::string& where() const { return where_; }
    void setWhere(std::string w) { where_ = std::move(w); }

private:
    static const T& emptyElement()
    {
        static const T empty{};
        return empty;
    }
    std::string where_ = "configuration";
};

// Fields of one table row, or the entries of a text list.
using ConfigRow = ConfigVector<std::string>;
// Rows of a table section.
using ConfigTable = ConfigVector<ConfigRow>;
// One shop page: its goods, each a row of fields.
using ConfigPage = ConfigVector<ConfigRow>;
// The shop: its pages.
using ConfigPages = ConfigVector<ConfigPage>;
