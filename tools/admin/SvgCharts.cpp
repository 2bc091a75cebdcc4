#include "SvgCharts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tqc {

namespace {

constexpr double Width = 640;
constexpr double Height = 220;
constexpr double Left = 48;
constexpr double Right = 12;
constexpr double Top = 12;
constexpr double Bottom = 28;
constexpr double PlotWidth = Width - Left - Right;
constexpr double PlotHeight = Height - Top - Bottom;

QString number(double value) {
    return QString::number(value, 'f', 1);
}

QString svgOpen(const QString& label) {
    return QStringLiteral("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
                          "%1 %2\" role=\"img\" aria-label=\"%3\">")
               .arg(number(Width), number(Height), label.toHtmlEscaped()) +
           QStringLiteral("<line class=\"axis\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
               .arg(number(Left), number(Top + PlotHeight), number(Left + PlotWidth)) +
           QStringLiteral("<line class=\"axis\" x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\"/>")
               .arg(number(Left), number(Top), number(Top + PlotHeight));
}

QString text(double x, double y, const QString& content, const QString& anchor) {
    return QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\">%4</text>")
        .arg(number(x), number(y), anchor, content.toHtmlEscaped());
}

// The value's height in the plot, between `low` (bottom) and `high` (top).
double yOf(double value, double low, double high) {
    return Top + PlotHeight - (value - low) / (high - low) * PlotHeight;
}

} // namespace

QString batchesPerHourChart(const std::array<int, 24>& counts, const QDateTime& now) {
    const int most = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
    QString svg = svgOpen(QStringLiteral("Batches per hour over the last 24 hours"));
    const double slot = PlotWidth / double(counts.size());
    for (size_t hour = 0; hour < counts.size(); ++hour) {
        const double x = Left + slot * double(hour);
        const double top = yOf(counts[hour], 0, most);
        svg +=
            QStringLiteral("<rect class=\"bar\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\">"
                           "<title>%5 batches</title></rect>")
                .arg(number(x + 1), number(top), number(slot - 2), number(Top + PlotHeight - top))
                .arg(counts[hour]);
        if (hour % 3 == 2) // the hour each bar ends, every third bar; the last one inside
            svg +=
                text(x + slot, Height - 10,
                     now.addSecs(-3600 * qint64(23 - hour)).toString(QStringLiteral("HH:mm")),
                     hour + 1 == counts.size() ? QStringLiteral("end") : QStringLiteral("middle"));
    }
    svg += text(Left - 6, Top + 10, QString::number(most), QStringLiteral("end"));
    svg += text(Left - 6, Top + PlotHeight, QStringLiteral("0"), QStringLiteral("end"));
    return svg + QStringLiteral("</svg>");
}

QString itemAveragesChart(const ItemAverages& averages) {
    QList<double> values;
    for (const auto& point : averages.means)
        values << point.second;
    for (const std::optional<double>& limit : {averages.high, averages.low})
        if (limit)
            values << *limit;
    QString svg = svgOpen(QStringLiteral("Averages of ") + averages.description);
    if (averages.means.isEmpty())
        return svg +
               text(Width / 2, Height / 2, QStringLiteral("no values"), QStringLiteral("middle")) +
               QStringLiteral("</svg>");
    double low = *std::min_element(values.cbegin(), values.cend());
    double high = *std::max_element(values.cbegin(), values.cend());
    const double margin = high > low ? (high - low) * 0.1 : std::max(std::abs(high) * 0.1, 1.0);
    low -= margin;
    high += margin;

    const qsizetype count = averages.means.size();
    const auto xOf = [count](qsizetype index) {
        return count == 1 ? Left + PlotWidth / 2
                          : Left + PlotWidth * double(index) / double(count - 1);
    };
    for (const auto& [limit, name] : {std::pair{averages.high, QStringLiteral("AvgH")},
                                      std::pair{averages.low, QStringLiteral("AvgL")}}) {
        if (!limit)
            continue;
        const double y = yOf(*limit, low, high);
        svg += QStringLiteral("<line class=\"limit\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
                   .arg(number(Left), number(y), number(Left + PlotWidth));
        svg += text(Left + PlotWidth, y - 4, name + u' ' + QString::number(*limit),
                    QStringLiteral("end"));
    }
    QStringList points;
    for (qsizetype i = 0; i < count; ++i)
        points << number(xOf(i)) + u',' + number(yOf(averages.means[i].second, low, high));
    svg += QStringLiteral("<polyline class=\"series\" points=\"%1\"/>").arg(points.join(u' '));
    for (qsizetype i = 0; i < count; ++i) {
        const auto& [when, mean] = averages.means[i];
        const bool outside =
            (averages.high && mean > *averages.high) || (averages.low && mean < *averages.low);
        svg += QStringLiteral("<circle class=\"%1\" cx=\"%2\" cy=\"%3\" r=\"3\"><title>%4: %5"
                              "</title></circle>")
                   .arg(outside ? QStringLiteral("point outside") : QStringLiteral("point"),
                        number(xOf(i)), number(yOf(mean, low, high)),
                        when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QString::number(mean));
    }
    svg += text(Left - 6, Top + 10, QString::number(high, 'g', 4), QStringLiteral("end"));
    svg += text(Left - 6, Top + PlotHeight, QString::number(low, 'g', 4), QStringLiteral("end"));
    svg +=
        text(Left, Height - 10, averages.means.first().first.toString(QStringLiteral("HH:mm:ss")),
             QStringLiteral("start"));
    svg += text(Left + PlotWidth, Height - 10,
                averages.means.last().first.toString(QStringLiteral("HH:mm:ss")),
                QStringLiteral("end"));
    return svg + QStringLiteral("</svg>");
}

} // namespace tqc
