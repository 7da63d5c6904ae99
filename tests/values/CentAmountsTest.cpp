// The fast amount forms against the general functions they stand in for, over the values
// a long listing meets and the edges of each fast case.
#include "values/CentAmounts.h"
#include "values/Values.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <iomanip>
#include <vector>

using namespace Qt::StringLiterals;

using namespace tavorin;

namespace {

// A rounded balance as the listing hands it to the balance column: its number text cut to
// two decimals, without the zero before the point of a fraction (".50", "-.05"), "0.00"
// for zero.
QString balanceText(double cents) {
    if (cents == 0.0)
        return u"0.00"_s;
    QString text = QString::number(cents, 'f', 2);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}

} // namespace

TEST(CentAmounts, CentShortcutsAgreeWithTheMasksToTheBit) {
    // The listing's balances and totals take a shortcut for values that are whole cents; it
    // must give exactly what the mask round trip gives, for every value, not only for cents.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.01,
                                  -0.05,
                                  0.5,
                                  12.25,
                                  -1250.0,
                                  1500000.0,
                                  223.79999999999998, // six prices that sum to 223.80
                                  0.1 + 0.2,
                                  150.10 + 200.20 - 350.30, // a residue below 1e-4
                                  1e-14,
                                  0.005, // half cents round away from zero
                                  -0.005,
                                  1.005,
                                  2.675,
                                  10.0049,
                                  10.0051,
                                  -10.005,
                                  0.125,
                                  1234.5678,
                                  99999999999.99,
                                  123456789012.345,
                                  1e15,
                                  -98765432109876.5};
    // Running sums of prices, as a long listing builds them.
    double sum = 0.0;
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double price = double(int(seed >> 8) % 2000000 - 300000) / 100.0;
        sum += price;
        values.push_back(sum);
        values.push_back(sum + price / 1000.0); // sub-cent digits
    }
    for (double v : values) {
        const double shortcut = roundCents(v);
        const double masked = roundAmount(v);
        // The same bits, not only an equal value: -0.0 must stay apart from 0.0.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        ASSERT_EQ(std::memcmp(&shortcut, &masked, sizeof shortcut), 0)
            << "RoundCents(" << std::setprecision(17) << v << ") = " << shortcut
            << ", the mask gives " << masked;
        ASSERT_EQ(centsNumberText(v), NumberText(QVariant(v)))
            << "CentsNumberText(" << std::setprecision(17) << v << ")";
        ASSERT_EQ(centsNumberText(masked), NumberText(QVariant(masked)))
            << "CentsNumberText(" << std::setprecision(17) << masked << ")";
    }
}

TEST(CentAmounts, GroupedBalanceAgreesWithTheAmountMask) {
    // The listing's balance column groups a normalised balance text without the mask; every
    // text it meets, and those it must hand to the mask, come out as the mask makes them.
    QStringList texts = {"0.00",
                         "-0.00",
                         "-.50",
                         ".05",
                         "5.00",
                         "-1.50",
                         "999.99",
                         "1000.00",
                         "-1234567.89",
                         "00012.30",
                         "12.3",
                         "12.345",
                         " 12.34",
                         "12.34 ",
                         "abc",
                         "",
                         "-",
                         "-1,234.56",
                         ".",
                         "1.2.34",
                         "-.",
                         "12345678901.23",
                         "123456789012.34"};
    double sum = 0.0;
    unsigned seed = 777;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        sum = roundCents(sum + double(int(seed >> 8) % 4000000 - 1500000) / 100.0);
        texts << balanceText(sum);
    }
    for (const QString& t : texts)
        ASSERT_EQ(groupedAmountText(t), formatWithMask(QVariant(t), AmountMask))
            << "[" << t.toStdString() << "]";
}
