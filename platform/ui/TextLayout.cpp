/*
 * Splits attributed text into paragraphs, gives each its own Pango layout and stacks the resulting
 * lines into one top-down coordinate space. The constructor does this once through build,
 * addParagraph and stackLines; hit testing, caret placement and drawing only read the result.
 * lines and refs run in parallel: entry i of refs leads from a line back to its Pango line and
 * drawing x. Callers count in UTF-16 units, Pango in bytes from the start of a paragraph, so each
 * index is converted at the border.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/TextSupport.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Pango counts in integer fractions of a unit. Keeping the factor a double makes divisions such as
// logical.height / kScale keep their fraction.
constexpr double kScale = PANGO_SCALE;

// Maps 0…1 onto Pango's 16-bit range. Values outside are clamped first, so the cast can't wrap;
// 0.5 gives 32767.5, which rounds to 32768.
guint16 channel(double component) {
    return static_cast<guint16>(std::lround(std::clamp(component, 0.0, 1.0) * 65535.0));
}

// Pango wants alpha in 1…65535; 1 is as good as invisible.
guint16 alphaChannel(double alpha) {
    return std::max<guint16>(1, channel(alpha));
}

// A stretch of a paragraph whose glyph outlines render draws itself, as the attribute list carries
// no stroke. start and end are byte offsets into the paragraph's text, end exclusive.
struct StrokeRun {
    guint start = 0;
    guint end = 0;
    double width = 0.0;
    Color color;
};

struct Paragraph {
    // Holds the reference from pango_layout_new, released in ~Impl. Paragraph has no destructor,
    // so the local that is moved into the vector keeps a copy of the pointer without dropping the
    // reference.
    PangoLayout* layout = nullptr;
    // The paragraph without its separator, kept because Pango's byte indices must be converted
    // against exactly this string.
    std::string text;
    // UTF-16 index of the first character in the whole text; added to paragraph-local indices to
    // get the ones callers see.
    size_t unitStart = 0;
    ParagraphStyle style;
    // Clipped paragraphs are not wrapped by Pango, so their alignment is applied by hand.
    bool clipped = false;
    // Extra height below each line, from the font of the paragraph's first character; stays 0
    // unless usesFontLeading is set.
    double leading = 0.0;
    std::vector<StrokeRun> strokes;
};

// Pairs with the entry of the same position in lines, so both vectors must be filled together.
struct LineRef {
    size_t paragraph = 0;
    int index = 0;
    // Where the line's own origin sits horizontally.
    double drawX = 0.0;
};

// The list takes ownership of the attribute, so callers don't free it.
void insert(PangoAttrList* list, PangoAttribute* attr, guint start, guint end) {
    attr->start_index = start;
    attr->end_index = end;
    pango_attr_list_insert(list, attr);
}

// Translates one run into Pango attributes over the bytes start to end of the paragraph. Missing
// font and colours get defaults here, and strokes go to the paragraph instead of the list.
void addRunAttributes(PangoAttrList* list, const TextAttributes& a, guint start, guint end, Paragraph& paragraph) {
    Font font = a.font.value_or(Font::defaultFont());
    PangoFontDescription* desc = text::describe(font);
    insert(list, pango_attr_font_desc_new(desc), start, end);
    // The attribute made its own copy of the description.
    pango_font_description_free(desc);

    Color fg = a.foregroundColor.value_or(Color::black());
    double stroke = a.strokeWidth.value_or(0.0);
    insert(list,
           pango_attr_foreground_new(channel(fg.redComponent()), channel(fg.greenComponent()),
                                     channel(fg.blueComponent())),
           start, end);
    // A positive stroke width draws the outline alone.
    insert(list, pango_attr_foreground_alpha_new(alphaChannel(stroke > 0 ? 0.0 : fg.alphaComponent())), start, end);
    if (stroke != 0.0) {
        paragraph.strokes.push_back(
            {start, end, std::abs(stroke) / 100.0 * font.pointSize(), a.strokeColor.value_or(fg)});
    }
    if (a.backgroundColor) {
        const Color& bg = *a.backgroundColor;
        insert(list,
               pango_attr_background_new(channel(bg.redComponent()), channel(bg.greenComponent()),
                                         channel(bg.blueComponent())),
               start, end);
        insert(list, pango_attr_background_alpha_new(alphaChannel(bg.alphaComponent())), start, end);
    }
    if (a.underlineStyle && *a.underlineStyle != TextAttributes::kUnderlineStyleNone) {
        // Only the low byte selects the line; whatever isn't double there is drawn as single.
        int style = *a.underlineStyle & 0xff;
        PangoUnderline u =
            style == TextAttributes::kUnderlineStyleDouble ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE;
        insert(list, pango_attr_underline_new(u), start, end);
        if (a.underlineColor) {
            const Color& uc = *a.underlineColor;
            insert(list,
                   pango_attr_underline_color_new(channel(uc.redComponent()), channel(uc.greenComponent()),
                                                  channel(uc.blueComponent())),
                   start, end);
        }
    }
    if (a.baselineOffset && *a.baselineOffset != 0.0) {
        insert(list, pango_attr_rise_new(static_cast<int>(std::lround(*a.baselineOffset * kScale))), start, end);
    }
    if (a.kern && *a.kern != 0.0) {
        // Kern is given in layout units and Pango wants its own: 0.5 becomes 512.
        insert(list, pango_attr_letter_spacing_new(static_cast<int>(std::lround(*a.kern * kScale))), start, end);
    }
}

bool isTruncating(LineBreakMode mode) {
    return mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingTail ||
           mode == LineBreakMode::ByTruncatingMiddle;
}

} // namespace

struct TextLayout::Impl {
    AttributedString text;
    double width = 0.0;
    bool usesFontLeading = false;
    std::vector<Paragraph> paragraphs;
    std::vector<Line> lines;
    std::vector<LineRef> refs;
    Size size;
    bool truncated = false;

    ~Impl() {
        for (Paragraph& p : paragraphs) {
            g_object_unref(p.layout);
        }
    }

    void build();
    void addParagraph(size_t byteStart, size_t byteEnd);
    void stackLines();
};

// Cuts the text at its separators, which belong to no paragraph: "One\nTwo" gives bytes 0–3 and
// 4–7. Empty text leaves no paragraphs and no lines, which the query methods test for.
void TextLayout::Impl::build() {
    const std::string& s = text.string();
    if (s.empty()) {
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        size_t separator = 0;
        if (s[i] == '\n') {
            separator = 1;
        } else if (s[i] == '\r') {
            // A "\r\n" pair is one separator; counting it as two would add an empty paragraph
            // between.
            separator = i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
        } else if (s.compare(i, 3, "\xE2\x80\xA9") == 0) {
            separator = 3;
        }
        if (separator) {
            addParagraph(start, i);
            i += separator;
            start = i;
        } else {
            // Stepping by bytes can't match inside a character, because in UTF-8 neither ASCII
            // bytes nor lead bytes occur as continuation bytes.
            ++i;
        }
    }
    // Runs even when nothing follows the last separator, so "One\n" ends with an empty paragraph
    // that has its own line.
    addParagraph(start, s.size());
    stackLines();
}

// Builds the Pango layout for the bytes from byteStart up to byteEnd. The style of the first
// character governs the whole paragraph, while fonts and colours vary by run.
void TextLayout::Impl::addParagraph(size_t byteStart, size_t byteEnd) {
    const std::string& s = text.string();
    Paragraph p;
    p.text = s.substr(byteStart, byteEnd - byteStart);
    p.unitStart = AttributedString::utf16Index(s, byteStart);
    TextAttributes first = text.attributesAtIndex(p.unitStart);
    p.style = first.paragraphStyle.value_or(ParagraphStyle());
    if (usesFontLeading) {
        p.leading = first.font.value_or(Font::defaultFont()).leading();
    }
    p.layout = pango_layout_new(text::context());
    pango_layout_set_text(p.layout, p.text.c_str(), static_cast<int>(p.text.size()));

    PangoAttrList* list = pango_attr_list_new();
    // Runs cover the whole text, so each is cut to the paragraph and shifted to its start: a run
    // over bytes 0–7 reaches the second paragraph of "One\nTwo" as 0–3. In an empty paragraph the
    // touching runs get a zero-length range.
    for (const AttributedString::Run& run : text.runs()) {
        size_t rb = AttributedString::byteOffset(s, run.range.location);
        size_t re = AttributedString::byteOffset(s, run.range.end());
        size_t from = std::max(rb, byteStart);
        size_t to = std::min(re, byteEnd);
        if (from < to || (p.text.empty() && rb <= byteStart && byteStart <= re)) {
            addRunAttributes(list, run.attributes, static_cast<guint>(from - byteStart),
                             static_cast<guint>(std::max(from, to) - byteStart), p);
        }
    }
    if (p.text.empty()) {
        // An empty paragraph still takes a line of its font's height.
        PangoFontDescription* desc = text::describe(first.font.value_or(Font::defaultFont()));
        pango_layout_set_font_description(p.layout, desc);
        pango_font_description_free(desc);
    }
    pango_layout_set_attributes(p.layout, list);
    // The layout keeps its own reference to the list.
    pango_attr_list_unref(list);

    switch (p.style.alignment()) {
    case TextAlignment::Center:
        pango_layout_set_alignment(p.layout, PANGO_ALIGN_CENTER);
        break;
    case TextAlignment::Right:
        pango_layout_set_alignment(p.layout, PANGO_ALIGN_RIGHT);
        break;
    case TextAlignment::Justified:
        pango_layout_set_justify(p.layout, TRUE);
        break;
    default:
        break;
    }
    LineBreakMode mode = p.style.lineBreakMode();
    // Without a positive width Pango gets no limit, so the break mode has no effect and no
    // paragraph counts as clipped.
    if (width > 0) {
        if (mode == LineBreakMode::ByClipping) {
            p.clipped = true;
        } else {
            // Rounding down keeps the limit given to Pango from exceeding the requested width.
            pango_layout_set_width(p.layout, static_cast<int>(std::floor(width * kScale)));
            // With Pango's default height setting, ellipsizing cuts the paragraph to a single
            // line.
            if (isTruncating(mode)) {
                pango_layout_set_ellipsize(p.layout, mode == LineBreakMode::ByTruncatingHead ? PANGO_ELLIPSIZE_START
                                                     : mode == LineBreakMode::ByTruncatingMiddle
                                                         ? PANGO_ELLIPSIZE_MIDDLE
                                                         : PANGO_ELLIPSIZE_END);
            } else {
                // PANGO_WRAP_WORD_CHAR breaks between words, and inside one only when it doesn't
                // fit on a line by itself.
                pango_layout_set_wrap(p.layout,
                                      mode == LineBreakMode::ByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
            }
        }
    }
    // The question makes Pango lay out the text, so it comes after text, attributes, width and
    // ellipsis are set. One shortened paragraph is enough to mark the whole layout.
    truncated = truncated || pango_layout_is_ellipsized(p.layout);
    paragraphs.push_back(std::move(p));
}

// Walks the Pango lines of all paragraphs and places them below each other, filling lines and refs
// and finally size. top is the running upper edge of the next line.
void TextLayout::Impl::stackLines() {
    double top = 0.0;
    double widest = 0.0;
    for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
        Paragraph& p = paragraphs[pi];
        const ParagraphStyle& style = p.style;
        PangoLayoutIter* it = pango_layout_get_iter(p.layout);
        int index = 0;
        // Even an empty layout has one line, so the body can run before the first advance.
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            PangoRectangle logical{};
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            // Extents from the iterator are in layout coordinates, these are relative to the
            // line's own origin; drawX needs both.
            PangoRectangle own{};
            pango_layout_line_get_extents(line, nullptr, &own);
            double ascent = (pango_layout_iter_get_baseline(it) - logical.y) / kScale;
            double natural = logical.height / kScale;
            double descent = natural - ascent;
            double height = natural + p.leading;
            // The maximum is applied last and so wins over a larger minimum.
            if (style.minimumLineHeight() > 0) {
                height = std::max(height, style.minimumLineHeight());
            }
            if (style.maximumLineHeight() > 0) {
                height = std::min(height, style.maximumLineHeight());
            }
            double lineWidth = logical.width / kScale;
            double x = logical.x / kScale;
            if (p.clipped) {
                double slack = width - lineWidth;
                x = style.alignment() == TextAlignment::Center  ? slack / 2
                    : style.alignment() == TextAlignment::Right ? slack
                                                                : 0.0;
            }
            Line out;
            out.frame = Rect(x, top, lineWidth, height);
            // Measured from the bottom, so a height limit moves room above the text while leading
            // stays below it. With ascent 12 and descent 4, a minimum of 40 puts the baseline 36
            // below the top; a maximum of 10 puts it at 6, and tall glyphs then reach above the
            // frame.
            out.baseline = top + height - descent - p.leading;
            size_t first = p.unitStart + AttributedString::utf16Index(p.text, static_cast<size_t>(line->start_index));
            size_t last = p.unitStart +
                          AttributedString::utf16Index(p.text, static_cast<size_t>(line->start_index + line->length));
            out.range = {first, last - first};
            lines.push_back(out);
            // Drawing starts at the line's origin, not at its logical left edge, so the distance
            // between the two is taken off.
            refs.push_back({pi, index, x - own.x / kScale});
            widest = std::max(widest, lineWidth);
            top += height;
            ++index;
            // Line spacing goes only between lines of one paragraph and paragraph spacing only
            // between paragraphs, so neither adds to the height after the last line.
            if (!pango_layout_iter_at_last_line(it)) {
                top += style.lineSpacing();
            }
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        if (pi + 1 < paragraphs.size()) {
            top += style.paragraphSpacing();
        }
    }
    size = Size(widest, top);
}

TextLayout::TextLayout(const AttributedString& text, double width, bool usesFontLeading)
    : impl_(std::make_unique<Impl>()) {
    impl_->text = text;
    impl_->width = width;
    impl_->usesFontLeading = usesFontLeading;
    // Comes last because build reads the three fields set above.
    impl_->build();
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
TextLayout::~TextLayout() = default;

const AttributedString& TextLayout::text() const {
    return impl_->text;
}

double TextLayout::width() const {
    return impl_->width;
}

const std::vector<TextLayout::Line>& TextLayout::lines() const {
    return impl_->lines;
}

Size TextLayout::size() const {
    return impl_->size;
}

bool TextLayout::isTruncated() const {
    return impl_->truncated;
}

size_t TextLayout::characterIndexAtPoint(Point point, bool* inside) const {
    if (inside) {
        *inside = false;
    }
    const auto& lines = impl_->lines;
    if (lines.empty()) {
        return kNotFound;
    }
    size_t li = 0;
    // Points above the first line use the first, points below the last use the last. A gap belongs
    // to the line above: with frames 0–16 and 22–38, y = 18 picks the first, but the frame test
    // below keeps inside false.
    while (li + 1 < lines.size() && point.y >= lines[li + 1].frame.minY()) {
        ++li;
    }
    const LineRef& ref = impl_->refs[li];
    const Paragraph& p = impl_->paragraphs[ref.paragraph];
    PangoLayoutLine* line = pango_layout_get_line_readonly(p.layout, ref.index);
    int index = 0;
    int trailing = 0;
    // Pango clamps x to the line's ends and returns false when it lay outside. trailing goes
    // unused, so the right half of a character still yields that character, not the next.
    gboolean onLine = pango_layout_line_x_to_index(line, static_cast<int>(std::lround((point.x - ref.drawX) * kScale)),
                                                   &index, &trailing);
    if (inside) {
        *inside = onLine && point.y >= lines[li].frame.minY() && point.y < lines[li].frame.maxY() &&
                  lines[li].range.length > 0;
    }
    size_t result = p.unitStart + AttributedString::utf16Index(p.text, static_cast<size_t>(std::max(index, 0)));
    // An empty last paragraph starts at the text's length, which is no character: for "One\n" a
    // point there gives 4, reduced to 3, the separator.
    return std::min(result, impl_->text.length() > 0 ? impl_->text.length() - 1 : 0);
}

Rect TextLayout::caretRectForCharacterIndex(size_t index) const {
    const auto& paragraphs = impl_->paragraphs;
    if (paragraphs.empty()) {
        return {};
    }
    index = std::min(index, impl_->text.length());
    // The last paragraph that starts at or before the index holds it (a separator belongs to the one before).
    size_t pi = 0;
    while (pi + 1 < paragraphs.size() && paragraphs[pi + 1].unitStart <= index) {
        ++pi;
    }
    const Paragraph& p = paragraphs[pi];
    size_t units = AttributedString::utf16Length(p.text);
    // Indices within a separator fall back to the paragraph's end: in "One\r\nTwo" index 4 is the
    // "\n", and min(4, 3) puts the caret after "One".
    size_t local = std::min(index - std::min(index, p.unitStart), units);
    int byte = static_cast<int>(AttributedString::byteOffset(p.text, local));
    int lineNumber = 0;
    int x = 0;
    pango_layout_index_to_line_x(p.layout, byte, FALSE, &lineNumber, &x);
    // Pango numbers lines within a paragraph while refs runs across all of them, so both parts
    // must match.
    for (size_t li = 0; li < impl_->refs.size(); ++li) {
        const LineRef& ref = impl_->refs[li];
        if (ref.paragraph == pi && ref.index == lineNumber) {
            const Line& line = impl_->lines[li];
            return {ref.drawX + x / kScale, line.frame.minY(), 0.0, line.frame.height()};
        }
    }
    return {};
}

void TextLayout::render(_cairo* cr, Point origin, double maxHeight) const {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (size_t i = 0; i < impl_->lines.size(); ++i) {
        const Line& line = impl_->lines[i];
        // Tops only grow, so the first line that doesn't fit ends the loop. The first line is
        // drawn however tall it is, and half a unit of overhang is allowed.
        if (i > 0 && line.frame.maxY() > maxHeight + 0.5) {
            break;
        }
        const LineRef& ref = impl_->refs[i];
        const Paragraph& p = impl_->paragraphs[ref.paragraph];
        PangoLayoutLine* pangoLine = pango_layout_get_line_readonly(p.layout, ref.index);
        // Saved per line so that neither the clip nor a stroke colour carries over to the next.
        cairo_save(cr);
        if (p.clipped) {
            // Clipped paragraphs were laid out without a width, so their overhang is cut to the
            // layout's width here.
            cairo_rectangle(cr, origin.x, origin.y + line.frame.minY(), impl_->width, line.frame.height());
            cairo_clip(cr);
        }
        double x = origin.x + ref.drawX;
        double y = origin.y + line.baseline;
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout_line(cr, pangoLine);
        // Outlines go over the filled glyphs. A positive stroke width has made that fill all but
        // invisible, a negative one leaves it, which thickens the text.
        if (!p.strokes.empty()) {
            double runX = x;
            // Runs come in visual order, and runX moves along by each one's width, stroked or not.
            // A run belongs to a stroke when its first byte lies in the stroke's range.
            for (GSList* r = pangoLine->runs; r; r = r->next) {
                auto* run = static_cast<PangoGlyphItem*>(r->data);
                double runWidth = pango_glyph_string_get_width(run->glyphs) / kScale;
                auto offset = static_cast<guint>(run->item->offset);
                for (const StrokeRun& stroke : p.strokes) {
                    if (offset >= stroke.start && offset < stroke.end) {
                        // Drops any path left over, so only this run's outlines are stroked.
                        cairo_new_path(cr);
                        cairo_move_to(cr, runX, y);
                        pango_cairo_glyph_string_path(cr, run->item->analysis.font, run->glyphs);
                        cairo_set_source_rgba(cr, stroke.color.redComponent(), stroke.color.greenComponent(),
                                              stroke.color.blueComponent(), stroke.color.alphaComponent());
                        cairo_set_line_width(cr, stroke.width);
                        cairo_stroke(cr);
                    }
                }
                runX += runWidth;
            }
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

} // namespace ui
