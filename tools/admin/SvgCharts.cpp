/*
 * Builds two standalone SVG charts as strings, with no script: a bar chart of batches per hour
 * over a day and a line chart of one item's means with its average limits. Both charts share one
 * fixed frame made by svgOpen, and values are mapped to heights by yOf. The value axis gets grid
 * lines from tickStep and valueTicks, so each chart first works out its low and high bounds and a
 * step, then draws bars or points inside that frame. Coordinates are written with one decimal, and
 * every piece of text is HTML-escaped before it goes into the markup.
 */
#include "SvgCharts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tqc {

namespace {

// The viewBox is 640 by 250; after the margins the plot area is 562 wide (640 − 64 − 14) and 186
// high (250 − 16 − 48), and its base line lies at y = 202.
constexpr double Width = 640;
constexpr double Height = 250;
constexpr double Left = 64;
constexpr double Right = 14;
constexpr double Top = 16;
constexpr double Bottom = 48;
constexpr double PlotWidth = Width - Left - Right;
constexpr double PlotHeight = Height - Top - Bottom;
constexpr int ValueTicks = 4; // lines across the plot besides its base

QString number(double value) {
    return QString::number(value, 'f', 1);
}

// A text element at (x, y); `anchor` is an SVG text-anchor value ("start", "middle", "end"), and
// the class attribute is left out when `cssClass` is empty.
QString text(double x, double y, const QString& content, const QString& anchor,
             const QString& cssClass = {}) {
    return QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\"%4>%5</text>")
        .arg(number(x), number(y), anchor,
             cssClass.isEmpty() ? QString() : QStringLiteral(" class=\"%1\"").arg(cssClass),
             content.toHtmlEscaped());
}

// The frame of a chart: both axes with their titles (what is counted and in which unit).
QString svgOpen(const QString& label, const QString& xTitle, const QString& yTitle) {
    return QStringLiteral("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
                          "%1 %2\" role=\"img\" aria-label=\"%3\">")
               .arg(number(Width), number(Height), label.toHtmlEscaped()) +
           QStringLiteral("<line class=\"axis\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
               .arg(number(Left), number(Top + PlotHeight), number(Left + PlotWidth)) +
           QStringLiteral("<line class=\"axis\" x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\"/>")
               .arg(number(Left), number(Top), number(Top + PlotHeight)) +
           text(Left + PlotWidth / 2, Height - 6, xTitle, QStringLiteral("middle"),
                QStringLiteral("title")) +
           QStringLiteral("<text class=\"title\" x=\"14\" y=\"%1\" text-anchor=\"middle\" "
                          "transform=\"rotate(-90 14 %1)\">%2</text>")
               .arg(number(Top + PlotHeight / 2), yTitle.toHtmlEscaped());
}

// The value's height in the plot, between `low` (bottom) and `high` (top).
double yOf(double value, double low, double high) {
    // SVG y grows downward, so the value is measured up from the plot's base; e.g. low 0, high 20,
    // value 5 gives 16 + 186 − 0.25 × 186 = 155.5. Both callers keep high above low: the bar
    // chart's high is at least 1, and the line chart widens its range by a margin that is never
    // zero.
    return Top + PlotHeight - (value - low) / (high - low) * PlotHeight;
}

// A step of 1, 2 or 5 times a power of ten that divides `span` into about ValueTicks parts.
double tickStep(double span) {
    // Example: span 7 gives rough 1.75 and power 1, so the step is 2; span 37 gives rough 9.25,
    // none of 1, 2 or 5 reaches it, and the step is 10.
    const double rough = span / ValueTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    return 10 * power;
}

// Grid lines and labelled ticks on the value axis from `low` to `high` in steps of `step`.
QString valueTicks(double low, double high, double step) {
    QString svg;
    // Counted, not summed: near the limits of a double, adding a small step may change nothing.
    const double first = std::ceil(low / step) * step;
    // The 1e-9 keeps a tick that lands on `high` but falls a rounding error short of it; e.g. low
    // 0, high 40, step 10 gives first 0 and 5 ticks: 0, 10, 20, 30, 40.
    const double ticks = std::floor((high - first) / step + 1e-9) + 1;
    // A non-finite count, or more than 16 ticks, draws no grid at all rather than a crowded one.
    if (!std::isfinite(ticks) || ticks < 1 || ticks > 4 * ValueTicks)
        return svg;
    for (int i = 0; i < int(ticks); ++i) {
        const double value = first + i * step;
        const double y = yOf(value, low, high);
        svg += QStringLiteral("<line class=\"grid\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
                   .arg(number(Left), number(y), number(Left + PlotWidth));
        // Labels sit 6 left of the axis and are right-aligned to it; 'g' with 6 significant digits
        // keeps a step such as 0.2 from showing as 0.200000.
        svg += text(Left - 6, y + 4, QString::number(value, 'g', 6), QStringLiteral("end"));
    }
    return svg;
}

} // namespace

QString batchesPerHourChart(const std::array<int, 24>& counts, const QDateTime& currentHour) {
    // Taking at least 1 gives a day with no batches a scale of 0 to 1 instead of a zero-height
    // range.
    const int most = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
    // For a peak of 1 tickStep returns 0.5, which is raised to 1 so that ticks stay on whole
    // batches.
    const double step = std::max(1.0, tickStep(most));
    // The top is the peak rounded up to a whole step: a peak of 37 gives a step of 10 and a top of
    // 40.
    const double high = std::ceil(most / step) * step;
    QString svg = svgOpen(QStringLiteral("Batches per hour over the last 24 hours"),
                          QStringLiteral("Hour of the day (server clock)"),
                          QStringLiteral("Batches per hour"));
    svg += valueTicks(0, high, step);
    // Each of the 24 slots is about 23.4 wide.
    const double slot = PlotWidth / double(counts.size());
    for (size_t hour = 0; hour < counts.size(); ++hour) {
        // Index 0 starts 23 hours before `currentHour`, and index 23 is `currentHour` itself.
        const QDateTime from = currentHour.addSecs(-3600 * qint64(counts.size() - 1 - hour));
        const double x = Left + slot * double(hour);
        const double top = yOf(counts[hour], 0, high);
        // The first arg fills %1 to %6, and the two chained args fill %7 (the count) and %8 (the
        // singular or plural word). Insetting the bar by 1 on each side leaves a gap of 2 between
        // neighbours.
        svg += QStringLiteral("<rect class=\"bar\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\">"
                              "<title>%5 to %6: %7 %8</title></rect>")
                   .arg(number(x + 1), number(top), number(slot - 2),
                        number(Top + PlotHeight - top), from.toString(QStringLiteral("HH:mm")),
                        from.addSecs(3600).toString(QStringLiteral("HH:mm")))
                   .arg(counts[hour])
                   .arg(counts[hour] == 1 ? QStringLiteral("batch") : QStringLiteral("batches"));
        if (counts[hour] > 0)
            svg += text(x + slot / 2, top - 3, QString::number(counts[hour]),
                        QStringLiteral("middle"), QStringLiteral("count"));
        // Labels go under bars 0, 3, …, 21, which makes eight labels; the first is start-anchored
        // so that it begins at the axis instead of spilling left of it.
        if (hour % 3 == 0) // the hour each bar starts, every third bar
            svg += text(x, Top + PlotHeight + 16, from.toString(QStringLiteral("HH:00")),
                        hour == 0 ? QStringLiteral("start") : QStringLiteral("middle"));
    }
    return svg + QStringLiteral("</svg>");
}

QString itemAveragesChart(const ItemAverages& averages) {
    QList<double> values;
    // The limits join the means so that the scale covers the limit lines even when every mean lies
    // between them.
    for (const auto& point : averages.means)
        values << point.second;
    for (const std::optional<double>& limit : {averages.high, averages.low})
        if (limit)
            values << *limit;
    QString svg = svgOpen(QStringLiteral("Averages of ") + averages.description,
                          QStringLiteral("Batch time (server clock)"),
                          QStringLiteral("Mean of ") + averages.description +
                              QStringLiteral(" (item's unit)"));
    // With no means the frame and a centred note are still drawn, and no scale is computed.
    if (averages.means.isEmpty())
        return svg +
               text(Width / 2, Height / 2, QStringLiteral("no values"), QStringLiteral("middle")) +
               QStringLiteral("</svg>");
    double low = *std::min_element(values.cbegin(), values.cend());
    double high = *std::max_element(values.cbegin(), values.cend());
    // A flat series has no range to pad, so it is padded by a tenth of its size, at least 1; e.g.
    // means all 50 give 45 to 55, while means from 10 to 30 give 8 to 32 with ticks 10, 20 and 30.
    const double margin = high > low ? (high - low) * 0.1 : std::max(std::abs(high) * 0.1, 1.0);
    low -= margin;
    high += margin;
    svg += valueTicks(low, high, tickStep(high - low));

    const qsizetype count = averages.means.size();
    const auto xOf = [count](qsizetype index) {
        // A single point is centred; otherwise the first point sits on the axis and the last on
        // the plot's right edge.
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
        // The limit's name and value are right-aligned at the plot's right end, 4 above its line.
        svg += text(Left + PlotWidth, y - 4, name + u' ' + QString::number(*limit),
                    QStringLiteral("end"));
    }
    QStringList points;
    for (qsizetype i = 0; i < count; ++i)
        points << number(xOf(i)) + u',' + number(yOf(averages.means[i].second, low, high));
    svg += QStringLiteral("<polyline class=\"series\" points=\"%1\"/>").arg(points.join(u' '));
    for (qsizetype i = 0; i < count; ++i) {
        const auto& [when, mean] = averages.means[i];
        // Only a present limit can mark a point, and a mean equal to a limit is not outside it.
        const bool outside =
            (averages.high && mean > *averages.high) || (averages.low && mean < *averages.low);
        svg +=
            QStringLiteral("<circle class=\"%1\" cx=\"%2\" cy=\"%3\" r=\"3\"><title>%4: mean "
                           "%5</title></circle>")
                .arg(outside ? QStringLiteral("point outside") : QStringLiteral("point"),
                     number(xOf(i)), number(yOf(mean, low, high)),
                     when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::number(mean));
    }
    // Times under the first, the middle and the last point: the points are evenly spaced by
    // batch, not by time.
    QList<qsizetype> labelled{0};
    // Examples: 1 point labels only index 0; 2 points label 0 and 1; 5 points label 0, 2 and 4.
    if (count > 2)
        labelled << count / 2;
    if (count > 1)
        labelled << count - 1;
    for (const qsizetype i : labelled) {
        // The end labels anchor inward so they stay within the plot, while a single point and the
        // middle label are centred.
        const QString anchor = count == 1 || (i > 0 && i < count - 1) ? QStringLiteral("middle")
                               : i == 0                               ? QStringLiteral("start")
                                                                      : QStringLiteral("end");
        svg += text(xOf(i), Top + PlotHeight + 16,
                    averages.means[i].first.toString(QStringLiteral("HH:mm")), anchor);
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace tqc
