#pragma once

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/View.h"

#include <vector>

namespace controls::test {

// What a view's drawRect does to a recording canvas, in the view's own flippedness: paths, clips and colours as
// the view gave them.
inline std::vector<ui::RecordingCanvas::Operation> recordDrawing(ui::View& view) {
    ui::RecordingCanvas canvas;
    ui::GraphicsContext context(canvas, view.isFlipped());
    ui::GraphicsContext::Scope scope(context);
    view.drawRect(view.bounds());
    return canvas.operations();
}

// Only the operations of one kind.
inline std::vector<ui::RecordingCanvas::Operation> recordDrawing(ui::View& view,
                                                                 ui::RecordingCanvas::Operation::Kind kind) {
    std::vector<ui::RecordingCanvas::Operation> out;
    for (auto& op : recordDrawing(view)) {
        if (op.kind == kind) {
            out.push_back(std::move(op));
        }
    }
    return out;
}

} // namespace controls::test
