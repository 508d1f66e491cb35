#pragma once

#include "platform/foundation/Locale.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Decimal text of numbers with a bounded number of fraction digits, rounding half to even on the number's
// shortest decimal form. Separators come from the locale's numeric conventions where the system has them.
class NumberFormatter {
public:
    NumberFormatter();

    void setMinimumFractionDigits(int digits) { minimumFractionDigits_ = digits; }
    void setMaximumFractionDigits(int digits) { maximumFractionDigits_ = digits; }
    // Off by default: 12345.5 reads "12345.5".
    void setUsesGroupingSeparator(bool uses) { usesGroupingSeparator_ = uses; }
    void setLocale(Locale locale);
    int minimumFractionDigits() const { return minimumFractionDigits_; }
    int maximumFractionDigits() const { return maximumFractionDigits_; }

    std::string stringFromNumber(double number) const;
    // nullopt when the text is not a plain decimal number in this locale.
    std::optional<double> numberFromString(std::string_view text) const;

private:
    int minimumFractionDigits_ = 0;
    int maximumFractionDigits_ = 3;
    bool usesGroupingSeparator_ = false;
    Locale locale_;
    std::string decimalSeparator_ = ".";
    std::string groupingSeparator_ = ",";
};

} // namespace fnd
