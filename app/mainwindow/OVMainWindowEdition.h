#pragma once

// Edition switches of the main window that the build configuration does not carry. Class-level only.
class OVMainWindowEdition {
public:
    OVMainWindowEdition() = delete;

    // Whether the first-run flow brings up the system-wide notice some seconds after the player notice was
    // acknowledged. Off in every edition: the system-wide notice never comes up by itself.
    static bool showsSystemwideNotice();

    // The title bar's 3D test configuration switch, on in a 3D-configuration test build; off in every shipped build.
    static bool is3DConfigTestBuild();

    // Makes the first-run flow bring up the system-wide notice while it lives (the flow's checks).
    class ScopedSystemwideNotice {
    public:
        ScopedSystemwideNotice();
        ~ScopedSystemwideNotice();
        ScopedSystemwideNotice(const ScopedSystemwideNotice&) = delete;
        ScopedSystemwideNotice& operator=(const ScopedSystemwideNotice&) = delete;

    private:
        bool previous_;
    };

    // Makes this process behave as a 3D-configuration test build while it lives (the title bar's checks).
    class Scoped3DConfigTestBuild {
    public:
        Scoped3DConfigTestBuild();
        ~Scoped3DConfigTestBuild();
        Scoped3DConfigTestBuild(const Scoped3DConfigTestBuild&) = delete;
        Scoped3DConfigTestBuild& operator=(const Scoped3DConfigTestBuild&) = delete;

    private:
        bool previous_;
    };
};
