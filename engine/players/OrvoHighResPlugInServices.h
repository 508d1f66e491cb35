#pragma once

#include "engine/players/OrvoHighResPlugInHost.h"

// The program's side of the high-resolution plug-in's table: the media layer's playback engine and asset reader,
// the main queue, the log and the picture decoder of this process.
class OrvoHighResPlugInServices : public OrvoHighResPlugInHost {
public:
    // The one table of the process; it outlives every plug-in player.
    static const OrvoHighResPlugInServices& shared();

    std::unique_ptr<Engine> makeEngine(std::weak_ptr<EngineDelegate> delegate) const override;
    fnd::Expected<Metadata> readMetadata(const fnd::Url& url) const override;
    fnd::Expected<Properties> readProperties(const fnd::Url& url) const override;
    std::shared_ptr<ui::Image> imageWithData(const std::vector<uint8_t>& bytes) const override;
    void afterOnMainQueue(double seconds, std::function<void()> block) const override;
    void log(const std::string& message) const override;
    std::string describe(const fnd::Url& url) const override;
    std::string describe(const fnd::Error& error) const override;
};
