#pragma once

#include "platform/db/dataset_def.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <stdexcept>
#include <vector>

namespace kelmora::db {
class Query;
}

// The list queries of the query pages: for each one its fixed statement
// lines, the conditions its filter boxes add, its order and its fields, as
// data. One runner writes the statement of any of them from the boxes'
// texts, every value bound, and opens the list.
namespace kelmora::data::queries {

// How a box's text becomes the value compared.
enum class FilterValue {
    Text, // the text exactly as typed (blanks included)
    Date, // a date in the program's date format, compared as midnight of that day
    // A word of a fixed list that the program also stores in the language
    // in use (a request's status, its priority): compared with every
    // spelling of it the program knows (data/stored_words.h), so that rows
    // written in another language are found too.
    Word
};

// One filter box: when its text is not empty, `condition` is added to the
// statement with the value bound at its one '?'.
struct ListFilter {
    QString box;       // objectName of the box
    QString condition; // "AND Workorder.EquipmentCode = ?"
    FilterValue value = FilterValue::Text;
};

struct ListDef {
    QString query;      // the data module's query ("WOQuery")
    QString dataSource; // its data source ("WOQS")
    QStringList lines;  // the statement up to its WHERE line
    std::vector<ListFilter> filters;
    QString orderBy; // the ORDER BY line
    std::vector<db::FieldDef> fields;
    QString keyField; // the field that names the row's record
    // The order of orderBy in terms of the result's columns: the order of
    // the list filtered on its grid (Query::setResultOrder).
    QString resultOrder;
    // The fields that name a row of the result: the record, or for the
    // part and operation lists the line (one line stands for those alike
    // in every column listed).
    QStringList rowKey;
};

// The seven lists, in the order of the pages.
const std::vector<ListDef>& listDefs();
// The list of a query; null for another name.
const ListDef* listDef(const QString& query);

// The boxes' texts by box name; a box not given is empty.
using FilterTexts = QHash<QString, QString>;

// A box whose text cannot be read as what its condition compares.
class FilterError : public std::runtime_error {
public:
    FilterError(const QString& box, const QString& text);
    const QString& box() const { return m_box; }
    const QString& text() const { return m_text; }

private:
    QString m_box;
    QString m_text;
};

// A statement with its values, one per '?' in order.
struct ListStatement {
    QStringList lines;
    QVariantList values;
};

// The statement of a list for the boxes' texts. Throws FilterError for the
// first date box (in filter order) whose text is not a date.
ListStatement listStatement(const ListDef& list, const FilterTexts& texts);

// Writes the statement into the query and opens it. Every box is read
// before the query is touched: a FilterError leaves it as it was. The row
// filter the user set on the list's grid stays: the new rows are filtered
// by it, in the list's order (ListDef::resultOrder).
void runList(db::Query& query, const ListDef& list, const FilterTexts& texts);
// What runList() does before it opens the query: the statement, its
// values and the reading settings (the query is closed).
void prepareList(db::Query& query, const ListDef& list, const FilterTexts& texts);

} // namespace kelmora::data::queries
