#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace ui {

class CollectionView;
class ImageView;
class TextField;

// The controller of one tile of a collection view: a view controller (its view is the tile, its represented object
// what the tile shows) that also knows whether it is selected. Collection views reuse items by identifier;
// prepareForReuse runs before an item comes back.
class CollectionViewItem : public ViewController {
public:
    explicit CollectionViewItem(std::string nibName = {});
    ~CollectionViewItem() override;

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    // Not owned.
    CollectionView* collectionView() const { return collectionView_; }
    void setCollectionView(CollectionView* view) { collectionView_ = view; }
    const std::shared_ptr<TextField>& textField() const { return textField_; }
    void setTextField(std::shared_ptr<TextField> field) { textField_ = std::move(field); }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<ImageView> view) { imageView_ = std::move(view); }

    virtual void prepareForReuse();

private:
    bool selected_ = false;
    std::string identifier_;
    CollectionView* collectionView_ = nullptr;
    std::shared_ptr<TextField> textField_;
    std::shared_ptr<ImageView> imageView_;
};

} // namespace ui
