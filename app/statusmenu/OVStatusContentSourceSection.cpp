/*
 * Decides whether the content-source row belongs in the status menu and fills its cell. Both jobs
 * take fresh capture and surround snapshots from OVStatusEqualizerServices and leave the verdict
 * to OVContentSourceDescription: isShown for visibility, choose for the text and image. The
 * section itself holds just the last chosen description key and image name, which
 * makeContentSourceRow writes for a known source and replays when the source is unknown.
 */
#include "app/statusmenu/OVStatusContentSourceSection.h"

#include "app/statusmenu/OVContentSourceDescription.h"
#include "app/statusmenu/OVContentSourceTableCellView.h"
#include "app/statusmenu/OVStatusEqualizerServices.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusViewController.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVRoundCorneredLinearGradientView.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace {

// Components are divided by 256, not 255, so 67 becomes about 0.262 and the 255 of the description
// colour about 0.996, just short of full white.
constexpr ui::Color kGradientStart = ui::Color::rgb(67.0 / 256, 62.0 / 256, 137.0 / 256);
constexpr ui::Color kGradientEnd = ui::Color::rgb(142.0 / 256, 60.0 / 256, 92.0 / 256);
constexpr ui::Color kDescriptionColour = ui::Color::rgb(255.0 / 256, 255.0 / 256, 255.0 / 256, 0.73);
constexpr double kDescriptionFontSize = 14;
constexpr double kDescriptionLineHeight = 20;

// Without a main bundle the key itself becomes the visible text.
std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

ui::AttributedString descriptionText(const std::string& key) {
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(ui::TextAlignment::Left);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    // Caps each wrapped line at 20 points for the 14 point font.
    paragraph.setMaximumLineHeight(kDescriptionLineHeight);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(kDescriptionFontSize);
    attributes.foregroundColor = kDescriptionColour;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(localized(key), attributes);
}

} // namespace

// Only the reference is kept, so the owner must outlive this section.
OVStatusContentSourceSection::OVStatusContentSourceSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusContentSourceSection::~OVStatusContentSourceSection() = default;

bool OVStatusContentSourceSection::isContentSourceShown() {
    const OVStatusEqualizerServices& services = OVStatusEqualizerServices::shared();
    OVContentSourceDescription::Playback playback;
    playback.systemwidePossible = OVStatusMenuServices::shared().systemwideProcessingPossible();
    // Ends here before capture or surround is queried, as neither could change the answer.
    if (!playback.systemwidePossible) {
        return false;
    }
    // Absent capture or surround leaves its fields at the Playback defaults; the has flags are set
    // only together with the values they vouch for.
    if (const std::optional<OVStatusEqualizerServices::Capture> capture = services.capture()) {
        playback.hasCapturePlayer = true;
        playback.playerStatus = capture->playerStatus;
        playback.silenceDuration = capture->silenceDuration;
        playback.sourceType = capture->sourceType;
    }
    if (const std::optional<OVStatusEqualizerServices::Surround> surround = services.surround()) {
        playback.hasSurroundModel = true;
        playback.surroundRunning = surround->running;
        playback.enableSpatialSurround = surround->enableSpatialSurround;
        playback.surroundMode = surround->storedMode;
    }
    return OVContentSourceDescription::isShown(playback);
}

std::shared_ptr<ui::View> OVStatusContentSourceSection::makeContentSourceRow(ui::TableView& table) {
    // The cast also gives null when the table hands back a view of another class, so the caller
    // must be ready for no row.
    auto cell = std::dynamic_pointer_cast<OVContentSourceTableCellView>(
        table.makeViewWithIdentifier(OVContentSourceTableCellView::kIdentifier, &owner_));
    if (!cell) {
        return nullptr;
    }
    const std::shared_ptr<ui::TextField> label = cell->systemContentSourceLabel();
    const std::shared_ptr<ui::ImageView> image = cell->systemContentIndicationImage();
    if (label) {
        // Hidden first so that a path without text to show leaves no stale label; the paths below
        // unhide it once they have a description.
        label->setHidden(true);
    }
    if (const auto gradient = cell->systemContentGradientView()) {
        gradient->setStartingColor(kGradientStart);
        gradient->setEndingColor(kGradientEnd);
        gradient->setNeedsDisplay(true);
    }
    // When the owner says playback state is not shown, the cell goes back with its gradient and a
    // hidden label, its image untouched and the cache unchanged.
    if (!owner_.shouldShowPlaybackState()) {
        return cell;
    }

    const OVStatusEqualizerServices& services = OVStatusEqualizerServices::shared();
    const std::optional<OVStatusEqualizerServices::Capture> capture = services.capture();
    // Capture is read again here and may be gone by now; that case becomes kNoSource and takes the
    // same path as an unrecognised source type.
    const uint64_t source = capture ? capture->sourceType : OVContentSourceDescription::kNoSource;
    const bool known = source == OVContentSourceDescription::kMonoSource ||
                       source == OVContentSourceDescription::kStereoSource ||
                       source == OVContentSourceDescription::kMultichannelSource;
    if (!known) {
        // Between songs the capture knows no source yet: keep saying what the row said last.
        if (cachedDescription_ && label) {
            label->setHidden(false);
            label->setAttributedStringValue(descriptionText(*cachedDescription_));
        }
        // Text and image are replayed independently. Before any known source has been seen both
        // caches are empty, so the label stays hidden and the image is left alone.
        if (cachedImageName_ && image) {
            image->setImage(ui::Image::named(*cachedImageName_));
        }
        return cell;
    }

    const uint32_t channels = services.outputChannels();
    const bool stereoOnAllSpeakers = OVDefaults::sharedDefaults()->boolForKey(kPlayStereoAs5_1In5_1DeviceKey, true);
    const std::optional<OVStatusEqualizerServices::Surround> surround = services.surround();
    // Without the surround model nothing can be running.
    const bool running = surround && surround->running;
    // For example, a kStereoSource capture with no surround model reaches choose with running
    // false, along with the current channel count, headphone state and stereo preference.
    const OVContentSourceDescription::Choice choice =
        OVContentSourceDescription::choose(source, channels, running, services.headphoneOutput(), stereoOnAllSpeakers);
    // Stored before the view checks, so the choice is remembered even if this cell lacks a label
    // or image view. The key is cached rather than the localized text, so descriptionText looks it
    // up again on each replay.
    cachedDescription_ = choice.description;
    cachedImageName_ = choice.imageName;
    if (label) {
        label->setHidden(false);
        label->setAttributedStringValue(descriptionText(choice.description));
    }
    if (image) {
        image->setImage(ui::Image::named(choice.imageName));
    }
    return cell;
}
