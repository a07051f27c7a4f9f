#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace veltrane::bench {

// One line of the table: a figure, its median (or the worst of the runs,
// where the figure says so), its unit and the physical reference beside it.
// A row with only `figure` set heads a group.
struct Row {
    QString figure;
    QString value;
    QString unit;
    QString reference;
};

// The median of the values; NaN for none.
double median(std::vector<double> values);

// A number with three significant digits, or as a whole number once it is
// 100 or more; "n/a" for NaN.
QString number(double value);

// The rows as a Markdown table with aligned columns, headed by `header`.
QString renderTable(const QStringList& header, const QList<Row>& rows);

} // namespace veltrane::bench
