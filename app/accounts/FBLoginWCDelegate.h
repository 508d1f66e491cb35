#pragma once

// Told by the "Continue in your browser" sheet when the user closes it.
class FBLoginWCDelegate {
public:
    virtual ~FBLoginWCDelegate() = default;
    virtual void loginWindowDidClose() = 0;
};
