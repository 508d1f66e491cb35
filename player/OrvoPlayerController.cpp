/*
 * Serves the owner's requests by passing them to a file player or a stream player, and sends what
 * those players report back to the owner. A load request chooses which player is active; the later
 * requests go to whichever one that is at the time. Prepare and replace answer at once, and their
 * real result follows as a report. Effects are held here and not in the players, so the list is
 * compared with the previous one before a player sees it. Callbacks that may run later hold the
 * controller weakly and do nothing once it is gone.
 */
#include "player/OrvoPlayerController.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/streaming/OrvoStreamPlayer.h"
#include "frameworks/helperlink/OrvoPlayerOwnerProtocol.h"
#include "frameworks/helperlink/OrvoPlayerProtocol.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/ipc/Listener.h"
#include "player/OrvoBackgroundFilePlayer.h"
#include "player/OrvoPlayerEffects.h"

using Owner = OrvoPlayerOwnerProtocol;
using Protocol = OrvoPlayerProtocol;

namespace {

constexpr const char* kErrorDomain = "OrvoPlayerController";

// Refusals carry the connection's own code for invalid arguments, under this class's domain, with
// the text saying what was expected.
fnd::Error badArgument(const std::string& description) {
    return fnd::Error::make(kErrorDomain, ipc::Connection::kInvalidArgumentsError, description);
}

// A local file's URL, from the URL the owner sends (a file URL or an absolute path).
std::optional<fnd::Url> fileURL(const fnd::Value& value) {
    const std::string* text = value.asString();
    // The empty check must come before front(), which is undefined on an empty string.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    if (text->front() == '/') {
        return fnd::Url::fileURLWithPath(*text);
    }
    const auto url = fnd::Url::parse(*text);
    if (!url || !url->isFileURL() || url->path().empty()) {
        return std::nullopt;
    }
    // The URL is built again from the path alone, so a query or fragment in the sent text doesn't
    // reach the player.
    return fnd::Url::fileURLWithPath(url->path());
}

// A stream's URL: web addresses only.
std::optional<fnd::Url> streamURL(const fnd::Value& value) {
    const std::string* text = value.asString();
    if (!text) {
        return std::nullopt;
    }
    auto url = fnd::Url::parse(*text);
    // The scheme decides: a file URL or a bare path is refused here, just as fileURL refuses a web
    // address.
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        return std::nullopt;
    }
    return url;
}

} // namespace

// Nothing is registered here, because the callbacks need weak_from_this, which works only once a
// shared pointer owns the object. That part waits for start. The effects exist from the beginning,
// so requests use them without a check.
OrvoPlayerController::OrvoPlayerController(Options options)
    : options_(std::move(options)), effects_(std::make_unique<OrvoPlayerEffects>()) {}

OrvoPlayerController::~OrvoPlayerController() {
    // The observation goes first, so the owner's death is no longer watched while the rest is
    // taken down. The players are shared and may outlive this object, hence they lose their
    // delegate too.
    ownerDeath_.reset();
    if (filePlayer_) {
        filePlayer_->setDelegate(nullptr);
    }
    if (streamPlayer_) {
        streamPlayer_->setDelegate(nullptr);
    }
}

// The steps are ordered: the folder is settled, the name registered, the owner looked up, and the
// file player made. The file player is made even when registration or the lookup fails.
// loadPlayerItemURL uses it unchecked, so no request may be served before this method has
// finished.
void OrvoPlayerController::start() {
    std::string folder = options_.folder;
    if (folder.empty()) {
        if (auto product = ipc::Listener::productFolder()) {
            folder = product.value();
        }
    }
    auto server = ipc::Server::start(folder, options_.playerName, options_.requestPolicy, fnd::RunLoop::main());
    if (server) {
        server_ = std::move(server.value());
        registerRequests();
    } else {
        fnd::Log::error(kLogComponent,
                        std::string(kRegistrationErrorMessage) + ": " + server.error().localizedDescription());
    }
    // Kept because the owner's lookup reads the folder from the options; both names must be sought
    // in the same place.
    options_.folder = folder;
    generateOwnerProxy();
    filePlayer_ = std::make_shared<OrvoBackgroundFilePlayer>();
    filePlayer_->setDelegate(shared_from_this());
    playerType_ = kFilePlayerType;
}

// Does nothing while a connection is held. A failed lookup leaves the connection null, which
// report takes as a sign to drop what it is given.
void OrvoPlayerController::generateOwnerProxy() {
    if (ownerConnection_) {
        return;
    }
    auto found = ipc::Connection::lookup(options_.folder, options_.ownerName, options_.ownerPolicy);
    if (!found) {
        fnd::Log::info(kLogComponent, "no owner to report to: " + found.error().localizedDescription());
        return;
    }
    ownerConnection_ = std::move(found.value());
    ownerConnection_->activate(fnd::RunLoop::main());
    std::weak_ptr<OrvoPlayerController> weak = weak_from_this();
    // The observer is tied to this one connection, so the death of another doesn't end the
    // reports. It holds the controller weakly because the controller itself keeps the observation.
    ownerDeath_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ipc::Connection::kDidDieNotification, ownerConnection_.get(), nullptr,
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                self->connectionDidDie();
            }
        });
}

// Reached both from the death notification and from a report that could not be sent. Whichever
// comes second finds no connection and returns.
void OrvoPlayerController::connectionDidDie() {
    if (!ownerConnection_) {
        return;
    }
    fnd::Log::info(kLogComponent, "the owner went away; reports end here");
    // The observer is dropped before the connection is invalidated, so a notice posted by that
    // step could not lead back here.
    ownerDeath_.reset();
    ownerConnection_->invalidate();
    ownerConnection_.reset();
}

void OrvoPlayerController::report(std::string selector, fnd::Array arguments) {
    std::weak_ptr<OrvoPlayerController> weak = weak_from_this();
    // Queued even when already on the main thread, so a player's callback returns before the owner
    // is contacted and the reports keep their order.
    fnd::DispatchQueue::main()->async([weak, selector = std::move(selector), arguments = std::move(arguments)] {
        auto self = weak.lock();
        // The connection is checked when the report runs, not when it is made. If three reports
        // are queued and the first can't be sent, the other two stop here, so a silent owner costs
        // one time-out and not three.
        if (!self || !self->ownerConnection_) {
            return;
        }
        if (!self->ownerConnection_->send(selector, arguments, self->options_.requestTimeout)) {
            // An owner that cannot take a report in time is gone for good.
            self->connectionDidDie();
        }
    });
}

// The pointer is borrowed and may be null: the stream type can be active without a player, if
// making one gave none. Callers check it before use.
OrvoAudioPlayer* OrvoPlayerController::activePlayer() const {
    if (playerType_ == kFilePlayerType) {
        return filePlayer_.get();
    }
    return streamPlayer_.get();
}

// ---------------------------------------------------------------------------------------------------------------
// Requests

void OrvoPlayerController::registerRequests() {
    std::weak_ptr<OrvoPlayerController> weak = weak_from_this();
    // Wraps a request's body so that the server's stored handler holds the controller weakly. The
    // plain this is used only while registering. Bodies read arguments[0] without a check, so the
    // types declared for a selector must include it.
    auto on = [this, weak](const char* selector,
                           std::function<fnd::Expected<fnd::Value>(OrvoPlayerController&, const fnd::Array&)> body) {
        server_->setHandler(selector, Protocol::argumentTypes(selector),
                            [weak, body = std::move(body)](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                                auto self = weak.lock();
                                if (!self) {
                                    return fnd::Value();
                                }
                                return body(*self, arguments);
                            });
    };
    // Looks up the active player on each call, so one registration serves both kinds. Without a
    // player the answer is an empty value and not an error, even for the duration and the current
    // time.
    auto onPlayer = [&on](const char* selector, std::function<fnd::Value(OrvoAudioPlayer&, const fnd::Array&)> body) {
        on(selector, [body = std::move(body)](OrvoPlayerController& self,
                                              const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
            OrvoAudioPlayer* player = self.activePlayer();
            return player ? body(*player, arguments) : fnd::Value();
        });
    };
    on(Protocol::kLoadPlayerItemURL, &OrvoPlayerController::loadPlayerItemURL);
    on(Protocol::kLoadRadioPlayerItemURL, &OrvoPlayerController::loadRadioPlayerItemURL);
    on(Protocol::kPrepareWithEffects, &OrvoPlayerController::prepareWithEffects);
    on(Protocol::kReplacePlayerWithURL, &OrvoPlayerController::replacePlayerWithURL);
    on(Protocol::kUpdateEffects, &OrvoPlayerController::updateEffects);
    onPlayer(Protocol::kDuration, [](OrvoAudioPlayer& player, const fnd::Array&) { return fnd::Value(player.duration()); });
    onPlayer(Protocol::kCurrentTime,
             [](OrvoAudioPlayer& player, const fnd::Array&) { return fnd::Value(player.currentTime()); });
    onPlayer(Protocol::kSeekToTime, [](OrvoAudioPlayer& player, const fnd::Array& arguments) {
        player.seekToTime(arguments[0].doubleValue());
        return fnd::Value();
    });
    onPlayer(Protocol::kPlay, [](OrvoAudioPlayer& player, const fnd::Array&) {
        player.play();
        return fnd::Value();
    });
    onPlayer(Protocol::kPause, [](OrvoAudioPlayer& player, const fnd::Array&) {
        player.pause();
        return fnd::Value();
    });
    onPlayer(Protocol::kStop, [](OrvoAudioPlayer& player, const fnd::Array&) {
        player.stop();
        return fnd::Value();
    });
    onPlayer(Protocol::kReloadEffects, [](OrvoAudioPlayer& player, const fnd::Array&) {
        player.reloadEffects();
        return fnd::Value();
    });
}

fnd::Expected<fnd::Value> OrvoPlayerController::loadPlayerItemURL(const fnd::Array& arguments) {
    const auto url = fileURL(arguments[0]);
    if (!url) {
        return badArgument("not a local file's URL");
    }
    // Switched only after the URL has passed, so a refused request leaves the active player as it
    // was. The file isn't opened here; a bad one shows up at prepare.
    playerType_ = kFilePlayerType;
    filePlayer_->loadPlayerItemURL(*url);
    return fnd::Value();
}

fnd::Expected<fnd::Value> OrvoPlayerController::loadRadioPlayerItemURL(const fnd::Array& arguments) {
    const auto url = streamURL(arguments[0]);
    if (!url) {
        return badArgument("not a stream's web address");
    }
    playerType_ = kStreamPlayerType;
    // The previous station's player goes before the next one is made.
    if (streamPlayer_) {
        // The delegate is cleared before the pointer is let go, so the old station can't mix its
        // reports with the new one's, even if something else still holds that player.
        streamPlayer_->setDelegate(nullptr);
        streamPlayer_.reset();
    }
    streamPlayer_ = OrvoStreamPlayer::initWithPlayerItemURL(fnd::Url::parse(url->absoluteString()));
    // The type has already changed, so if no player was made, the requests that follow find no
    // active player and answer with an empty value.
    if (streamPlayer_) {
        streamPlayer_->setDelegate(shared_from_this());
    }
    return fnd::Value();
}

// Decodes the list, compares it with the one held, settles mute states and only then prepares. A
// list that can't be decoded is refused before anything changes. The returned value says only that
// the request was taken.
fnd::Expected<fnd::Value> OrvoPlayerController::prepareWithEffects(const fnd::Array& arguments) {
    auto values = Protocol::decodeEffects(arguments[0]);
    if (!values) {
        return values.error();
    }
    // Applied before the player is looked up, so the owner's values are recorded even when there
    // is nothing to prepare.
    const OrvoPlayerEffects::Update update = effects_->apply(values.value());
    OrvoAudioPlayer* player = activePlayer();
    if (!player) {
        return fnd::Value();
    }
    // A chain that keeps its effects takes their new mute states before it plays the next file.
    if (!update.replaced) {
        applyMuteChanges(*player, update);
    }
    std::weak_ptr<OrvoPlayerController> weak = weak_from_this();
    // The owner's own block stays with the owner: the result goes back as a report.
    player->prepareWithEffects(effects_->effects(), [weak](int32_t status) {
        if (auto self = weak.lock()) {
            // Values are pushed only after a prepare that worked, and before the owner's report is
            // queued. A failed prepare skips the push but still reports its status.
            if (status == 0) {
                self->effects_->pushValues();
            }
            self->report(Owner::kDidPrepareWithStatus, {fnd::Value(static_cast<int64_t>(status))});
        }
    });
    return fnd::Value();
}

fnd::Expected<fnd::Value> OrvoPlayerController::replacePlayerWithURL(const fnd::Array& arguments) {
    // The same argument is judged by the active type: with the file player active a web address is
    // refused, and with the stream player a path is. A replace never changes the type.
    std::optional<fnd::Url> url = playerType_ == kFilePlayerType ? fileURL(arguments[0]) : streamURL(arguments[0]);
    if (!url) {
        return badArgument("not an address this player plays");
    }
    OrvoAudioPlayer* player = activePlayer();
    if (!player) {
        return fnd::Value();
    }
    std::weak_ptr<OrvoPlayerController> weak = weak_from_this();
    // The result uses the same report as a prepare, so the owner has one place to wait for either.
    // The effects are not touched, and no values are pushed.
    player->replacePlayerWithURL(*url, [weak](int32_t status) {
        if (auto self = weak.lock()) {
            self->report(Owner::kDidPrepareWithStatus, {fnd::Value(static_cast<int64_t>(status))});
        }
    });
    return fnd::Value();
}

// Takes new effect values between prepares. Unlike prepareWithEffects it never starts a prepare;
// at most it passes mute changes to the active player.
fnd::Expected<fnd::Value> OrvoPlayerController::updateEffects(const fnd::Array& arguments) {
    auto values = Protocol::decodeEffects(arguments[0]);
    if (!values) {
        return values.error();
    }
    const OrvoPlayerEffects::Update update = effects_->apply(values.value());
    OrvoAudioPlayer* player = activePlayer();
    // Different effects need a chain of their own, which the owner's next prepare builds.
    if (update.replaced || !player) {
        return fnd::Value();
    }
    applyMuteChanges(*player, update);
    return fnd::Value();
}

void OrvoPlayerController::applyMuteChanges(OrvoAudioPlayer& player, const OrvoPlayerEffects::Update& update) {
    const size_t count = effects_->effects().size();
    // A whole list switched at once reloads the chain once.
    if (count > 1 && update.muted.size() == count) {
        player.muteAllEffects();
        return;
    }
    if (count > 1 && update.unmuted.size() == count) {
        player.unMuteAllEffects();
        return;
    }
    for (const auto& effect : update.muted) {
        player.muteEffect(effect);
    }
    for (const auto& effect : update.unmuted) {
        player.unMuteEffect(effect);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reports

void OrvoPlayerController::playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>&) {
    // Only the status number is sent; the player's extra information stays in this process.
    report(Owner::kPlayerStatusDidChange, {fnd::Value(status)});
}

void OrvoPlayerController::showProgress() {
    report(Owner::kShowProgress, {});
}

void OrvoPlayerController::stopProgress() {
    report(Owner::kStopProgress, {});
}

void OrvoPlayerController::handlePlaybackError(const fnd::Error& error) {
    // The error is encoded now, before the hop to the main queue, so the queued report holds plain
    // values and not the error itself.
    report(Owner::kHandlePlaybackError, {Owner::encodeError(error)});
}
