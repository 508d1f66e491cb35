#pragma once

#include "platform/ui/ActionTarget.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class ImageView;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui
class OVDragAndDropView;

// The owner of a browser's status view, shown when a list has nothing to show: an image, a message and a drop
// target for files. The interface "OVMusicLibraryStatusView" fills the outlets, which are weak (the view hierarchy
// owns the views). The drop target takes files only while enableDragAndDrop is set. Main thread only.
class OVMusicLibraryStatusViewHandler : public ui::ActionTarget {
public:
    static constexpr const char* kNibName = "OVMusicLibraryStatusView";
    static constexpr const char* kImageName = "drag_songs";
    static constexpr const char* kMessageKey = "Drag and Drop Messege";
    static constexpr double kTopConstant = 200;
    static constexpr const char* kFilenamesType = "NSFilenamesPboardType";

    OVMusicLibraryStatusViewHandler() = default;
    ~OVMusicLibraryStatusViewHandler() override;

    // Registers the nib "OVMusicLibraryStatusView" (once per process).
    static void registerNib();

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    void setImageView(std::weak_ptr<ui::ImageView> view) { imageView_ = std::move(view); }
    std::shared_ptr<ui::TextField> messageView() const { return messageView_.lock(); }
    void setMessageView(std::weak_ptr<ui::TextField> view) { messageView_ = std::move(view); }
    std::shared_ptr<ui::LayoutConstraint> topConstraint() const { return topConstraint_.lock(); }
    void setTopConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) { topConstraint_ = std::move(constraint); }
    std::shared_ptr<OVDragAndDropView> contentView() const { return contentView_.lock(); }
    void setContentView(std::weak_ptr<OVDragAndDropView> view) { contentView_ = std::move(view); }

    // The interface's top-level view (the content view), kept until the browser has placed it or the handler goes.
    const std::shared_ptr<ui::View>& statusView() const { return statusView_; }
    void setStatusView(std::shared_ptr<ui::View> view) { statusView_ = std::move(view); }

    bool enableDragAndDrop() const { return enableDragAndDrop_; }
    // Registers or withdraws the content view's file type at once when the view is loaded.
    void setEnableDragAndDrop(bool enable);

    // Loads the named nib with this handler as owner, styles the message and registers the drop target (when
    // enabled). False when the nib is missing or refused this owner.
    bool loadView(std::string_view nibName);
    // The message's colour (0.99609375 white, alpha 0.7) and light font of 14 points.
    void awakeFromNib();
    // What the browser shows: the image "drag_songs", the localized "Drag and Drop Messege", top 200.
    void showDropHint();

private:
    void updateDropRegistration();

    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::TextField> messageView_;
    std::weak_ptr<ui::LayoutConstraint> topConstraint_;
    std::weak_ptr<OVDragAndDropView> contentView_;
    std::shared_ptr<ui::View> statusView_;
    bool enableDragAndDrop_ = false;
};
