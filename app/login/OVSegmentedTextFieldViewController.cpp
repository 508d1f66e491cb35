/*
 * Builds a row of six one-digit boxes and turns typing, deleting and pasting in them into one
 * joined string. Loading the view fills the outlets and then `segments_`, which the other methods
 * index by a box's tag. Typing comes in through the text field notifications, with
 * `previosStringValue_` carrying the box's earlier text from one to the next; deletions and pastes
 * come in through `handleDeletion` and `handlePaste`. All three paths set the boxes first, move
 * the focus next and end in `codeChanged`, which rebuilds `otp_` from the boxes and may call the
 * delegate. Typing that is refused stops before that.
 */
#include "app/login/OVSegmentedTextFieldViewController.h"

#include "app/controls/OVCustomTextSegment.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <regex>

namespace {

constexpr double kBoxWidth = 40.0;
constexpr double kBoxHeight = 44.0;
constexpr double kBoxSpacing = 10.0;
constexpr double kFontSize = 22.0;

constexpr ui::Color rgb255(double r, double g, double b) {
    return ui::Color::rgb(r / 255.0, g / 255.0, b / 255.0);
}

constexpr ui::Color kBorderColor = rgb255(36, 36, 37);
constexpr ui::Color kBackgroundColor = rgb255(19, 20, 23);
constexpr ui::Color kTextColor = rgb255(221, 221, 221);
constexpr double kBorderWidth = 1.0;
constexpr double kCornerRadius = 3.0;

ui::Font boxFont() {
    if (auto font = ui::Font::withName("HelveticaNeue-Medium", kFontSize)) {
        return *font;
    }
    return ui::Font::systemFont(kFontSize);
}

// Fills the outlets of the controller that owns the nib; any other kind of owner is turned down
// with false, before anything is built.
bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVSegmentedTextFieldViewController*>(&owner);
    if (!controller) {
        return false;
    }
    constexpr auto count = OVSegmentedTextFieldViewController::kSegmentCount;
    // Gaps lie only between boxes: 6 * 40 + 5 * 10 = 290.
    const double width = count * kBoxWidth + (count - 1) * kBoxSpacing;
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, width, kBoxHeight));
    // Addresses of the outlets, so that the loop can assign them by index. The list needs one
    // entry for each of the `kSegmentCount` boxes.
    std::shared_ptr<OVCustomTextSegment>* outlets[] = {&controller->segment1, &controller->segment2,
                                                       &controller->segment3, &controller->segment4,
                                                       &controller->segment5, &controller->segment6};
    for (size_t index = 0; index < count; ++index) {
        auto box = std::make_shared<OVCustomTextSegment>(
            ui::Rect(index * (kBoxWidth + kBoxSpacing), 0, kBoxWidth, kBoxHeight));
        // The tag is the box's index in `segments_`; `nextSegment`, `handleDeletion` and
        // `handlePaste` find neighbours by it.
        box->setTag(static_cast<int>(index));
        box->setBezeled(false);
        box->setBordered(false);
        box->setDrawsBackground(false);
        box->setFont(boxFont());
        box->setAlignment(ui::TextAlignment::Center);
        box->setUsesSingleLineMode(true);
        // The box's own border shows where the caret is; a ring around it would double it.
        box->setFocusRingType(ui::FocusRingType::None);
        box->setDelegate(controller);
        view->addSubview(box);
        *outlets[index] = box;
    }
    controller->setView(view);
    return true;
}

// The characters a pasted code may carry between its digits: white space and line breaks, as the platform's set
// of them has it.
bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without white space and line breaks. A byte that starts no valid UTF-8 sequence is kept as it is: it is
// no digit, so the paste is refused anyway.
std::string withoutWhitespace(const std::string& text) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte's high bits give the length: 110 starts two bytes, 1110 three, 11110 four.
        // Anything else is taken as one byte.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is taken one byte at a time, so the loop below
        // never reads past the end.
        if (at + length > text.size()) {
            length = 1;
        }
        // The mask leaves the lead byte's payload bits, 0x7F >> 2 = 0x1F for two bytes. For C2 A0
        // that gives 0x02, and the loop makes it (0x02 << 6) | 0x20 = 0xA0, the no-break space.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        if (!isWhitespaceOrNewline(code)) {
            kept.append(text, at, length);
        }
        at += length;
    }
    return kept;
}

} // namespace

OVSegmentedTextFieldViewController::OVSegmentedTextFieldViewController() : ui::ViewController(kNibName) {
    registerNib();
}

OVSegmentedTextFieldViewController::~OVSegmentedTextFieldViewController() {
    // A box can outlive the controller when someone else holds it, so its delegate is cleared
    // here. One that has been given another delegate since keeps it.
    for (const auto& box : {segment1, segment2, segment3, segment4, segment5, segment6}) {
        if (box && box->delegate() == this) {
            box->setDelegate(nullptr);
        }
    }
}

void OVSegmentedTextFieldViewController::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

void OVSegmentedTextFieldViewController::loadView() {
    // The base class loads the nib, which sets the outlets; `awakeFromNib` reads them and so has
    // to come second.
    ui::ViewController::loadView();
    awakeFromNib();
}

void OVSegmentedTextFieldViewController::awakeFromNib() {
    segments_ = {segment1, segment2, segment3, segment4, segment5, segment6};
    // Outlets left unset are dropped, so the loops over `segments_` need no null check.
    std::erase(segments_, nullptr);
    // Empty unless a shared_ptr owns the controller; the boxes would then get an empty text
    // delegate.
    auto self = std::dynamic_pointer_cast<OVSegmentedTextFieldViewController>(weak_from_this().lock());
    for (const auto& box : segments_) {
        box->setTextDelegate(std::weak_ptr<OVCustomTextFieldDelegate>(self));
        box->setWantsLayer(true);
        if (ui::Layer* layer = box->layer()) {
            layer->setBorderColor(kBorderColor);
            layer->setBorderWidth(kBorderWidth);
            layer->setCornerRadius(kCornerRadius);
            layer->setBackgroundColor(kBackgroundColor);
        }
        box->setBackgroundColor(kBackgroundColor);
        box->setTextColor(kTextColor);
    }
}

const std::vector<std::shared_ptr<OVCustomTextSegment>>& OVSegmentedTextFieldViewController::segments() {
    loadViewIfNeeded();
    return segments_;
}

std::shared_ptr<OVCustomTextSegment>
OVSegmentedTextFieldViewController::nextSegment(const OVCustomTextSegment& segment) {
    const auto& boxes = segments();
    const size_t next = static_cast<size_t>(segment.tag()) + 1;
    // The sign is checked as well as the bound: a tag of -1 would wrap to `next` = 0 and pass for
    // the first box.
    return segment.tag() >= 0 && next < boxes.size() ? boxes[next] : nullptr;
}

void OVSegmentedTextFieldViewController::setResponder(OVCustomTextSegment* segment) {
    // Asking for the window must not load the view, hence the check first.
    ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) {
        return;
    }
    // A filled box is not entered: typing into box 1 while box 2 holds a digit ends the editing
    // instead of moving on.
    if (segment && segment->stringValue().empty()) {
        window->makeFirstResponder(segment);
    } else {
        window->makeFirstResponder(nullptr);
    }
}

// Empty boxes add nothing, so boxes 1, 2 and 4 holding 1, 2 and 4 give "124". The length tells how
// many digits there are, not where the gaps lie.
std::string OVSegmentedTextFieldViewController::generateFinalText() const {
    std::string text;
    for (const auto& box : segments_) {
        text += box->stringValue();
    }
    return text;
}

void OVSegmentedTextFieldViewController::clearAll() {
    otp_.clear();
    const auto& boxes = segments();
    for (const auto& box : boxes) {
        // Emptied before the focus moves, because `setResponder` enters only an empty box. The
        // delegate is not told of a clearing.
        box->setStringValue({});
    }
    setResponder(boxes.empty() ? nullptr : boxes.front().get());
}

bool OVSegmentedTextFieldViewController::isAccepted(const std::string& text) {
    static const std::regex digits(kDigitsPattern);
    // The whole text has to match, and the pattern's `+` refuses an empty one.
    return std::regex_match(text, digits);
}

OVCustomTextSegment* OVSegmentedTextFieldViewController::segmentOf(const Notification& notification) const {
    for (const auto& box : segments_) {
        if (notification.object == static_cast<const ui::TextField*>(box.get())) {
            return box.get();
        }
    }
    return nullptr;
}

void OVSegmentedTextFieldViewController::controlTextDidBeginEditing(const Notification& notification) {
    if (auto* box = segmentOf(notification)) {
        // Kept so that `controlTextDidChange` can put it back after a refused character or tell
        // the old digit from the new one.
        previosStringValue_ = box->stringValue();
    }
}

void OVSegmentedTextFieldViewController::controlTextDidChange(const Notification& notification) {
    auto* box = segmentOf(notification);
    if (!box) {
        return;
    }
    std::string text = box->stringValue();
    if (!isAccepted(text)) {
        // A lone refused character leaves the box empty; with more, the earlier text returns, so
        // "5a" becomes "5" again. The focus stays and the code is not rebuilt.
        box->setStringValue(ui::AttributedString::utf16Length(text) < 2 ? std::string() : previosStringValue_);
        return;
    }
    if (text.size() >= 2) {
        // The digit just typed replaces the old one, whichever side of it the caret stood.
        if (size_t found = previosStringValue_.empty() ? std::string::npos : text.find(previosStringValue_);
            found != std::string::npos) {
            // With "5" before, both "57" and "75" lose the 5 and leave "7"; "55" loses one of the
            // two and leaves "5".
            text.erase(found, previosStringValue_.size());
            box->setStringValue(text);
        }
        previosStringValue_ = box->stringValue();
    }
    // The focus moves before the delegate can be called, so a delegate that answers with
    // `clearAll` has the last word on it.
    setResponder(nextSegment(*box).get());
    codeChanged(false);
}

void OVSegmentedTextFieldViewController::handleDeletion(OVCustomTextSegment& segment) {
    if (!segment.stringValue().empty()) {
        segment.setStringValue({});
    } else if (segment.tag() > 0 && static_cast<size_t>(segment.tag()) <= segments().size()) {
        OVCustomTextSegment& previous = *segments_[static_cast<size_t>(segment.tag()) - 1];
        if (!previous.stringValue().empty()) {
            previous.setStringValue({});
        }
        setResponder(&previous);
    }
    codeChanged(true);
}

void OVSegmentedTextFieldViewController::handlePaste(const std::string& text, OVCustomTextSegment& segment) {
    const std::string digits = withoutWhitespace(text);
    const auto& boxes = segments();
    // A paste with anything but digits left in it changes no box, though the code is still rebuilt
    // below.
    if (isAccepted(digits) && segment.tag() >= 0 && static_cast<size_t>(segment.tag()) < boxes.size()) {
        size_t index = static_cast<size_t>(segment.tag());
        OVCustomTextSegment* last = nullptr;
        for (char digit : digits) {
            // Digits beyond the last box are dropped: "12345" pasted into box 3 writes 1 to 4 into
            // boxes 3 to 6.
            if (index >= boxes.size()) {
                break;
            }
            last = boxes[index++].get();
            last->setStringValue(std::string(1, digit));
        }
        // The focus goes to the box after the last one written, or the editing ends if that box is
        // filled or there is none.
        setResponder(last ? nextSegment(*last).get() : nullptr);
    }
    codeChanged(false);
}

void OVSegmentedTextFieldViewController::codeChanged(bool always) {
    // Rebuilt before the delegate is called, so `otp()` is current inside the callback. A value
    // given to `setOtp` lasts only until the next rebuild.
    otp_ = generateFinalText();
    // Deletions pass true, so the delegate also learns that a complete code no longer is one.
    if (always || otp_.size() == kSegmentCount) {
        if (auto delegate = delegate_.lock()) {
            delegate->didEndEditingSegmentedText();
        }
    }
}
