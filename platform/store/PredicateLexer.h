#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Splits a predicate format string into tokens. Keywords are recognised regardless of letter case.
class PredicateLexer {
public:
    enum class Kind {
        Identifier, // also keywords: `text` holds the word, `keyword` its upper-case form when it is one
        String,
        Number,
        Specifier, // %@, %d or %K: `text` holds the letter
        Operator,  // == = != <> < <= =< > >= => && || !
        LeftParen,
        RightParen,
        LeftBracket,
        RightBracket,
        Dot,
        End,
    };

    struct Token {
        Kind kind = Kind::End;
        std::string text;
        std::string keyword;
        fnd::Value number;
        size_t offset = 0;
    };

    static fnd::Expected<std::vector<Token>> tokenize(std::string_view format);
};

} // namespace store
