#pragma once

// The page that shows the share pane: told once the pane has closed, so that it removes the pane's view and drops
// the pane's controller. Main thread only.
class OVShareViewControllerDelegate {
public:
    virtual ~OVShareViewControllerDelegate() = default;

    virtual void shareViewDidClose() = 0;
};
