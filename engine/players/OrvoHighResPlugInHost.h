#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

// What the program lends the high-resolution player plug-in. The module links nothing of the program: the main
// queue, the device list and the registry of units are process-wide state, and a private copy inside the module
// would play to devices and run blocks on queues nobody else sees. So the module reaches them only through these
// virtual calls and the values they hand back, and this header must stay free of anything that needs a definition
// from the program's libraries (only inline code and declarations). The program keeps one instance for the life
// of the process; the module holds a reference to it.
class OrvoHighResPlugInHost {
public:
    // Raised whenever this table or the classes below change shape; a module made for another version is refused.
    static constexpr uint32_t kVersion = 1;
    // The Info key under which a module states the version it was made for.
    static constexpr const char* kVersionInfoKey = "OrvoHighResHostVersion";

    // Hears the playback engine, on the main queue.
    class EngineDelegate {
    public:
        virtual ~EngineDelegate() = default;
        virtual void renderingStarted() = 0;
        virtual void renderingComplete() = 0;
        // The default output device changed under the engine.
        virtual void outputConfigurationChanged() = 0;
    };

    // One file at a time on the default output device at the file's own rate. Main thread only.
    class Engine {
    public:
        virtual ~Engine() = default;
        // Stops what plays and starts the file from its beginning.
        virtual fnd::Status play(const fnd::Url& url) = 0;
        // The same, but stands paused at the beginning without sending a frame to the device.
        virtual fnd::Status start(const fnd::Url& url) = 0;
        virtual void pause() = 0;
        virtual void resume() = 0;
        virtual void stop() = 0;
        virtual bool isPlaying() const = 0;
        virtual bool isPaused() const = 0;
        virtual bool isStopped() const = 0;
        virtual double totalTime() const = 0;
        virtual double currentTime() const = 0;
        // Playing or paused as before.
        virtual fnd::Status seek(double seconds) = 0;
    };

    // The attached pictures of a file, each as the bytes stored.
    struct Metadata {
        std::vector<std::vector<uint8_t>> pictures;
    };
    struct Properties {
        double duration = 0; // seconds
    };

    virtual ~OrvoHighResPlugInHost() = default;

    virtual std::unique_ptr<Engine> makeEngine(std::weak_ptr<EngineDelegate> delegate) const = 0;
    virtual fnd::Expected<Metadata> readMetadata(const fnd::Url& url) const = 0;
    virtual fnd::Expected<Properties> readProperties(const fnd::Url& url) const = 0;
    // Null when the bytes are no picture.
    virtual std::shared_ptr<ui::Image> imageWithData(const std::vector<uint8_t>& bytes) const = 0;
    virtual void afterOnMainQueue(double seconds, std::function<void()> block) const = 0;
    virtual void log(const std::string& message) const = 0;
    virtual std::string describe(const fnd::Url& url) const = 0;
    virtual std::string describe(const fnd::Error& error) const = 0;
};
