#pragma once

#include <QString>

// Which renderer draws the windows' scenes. Qt Quick draws with OpenGL by default and repaints
// the whole window on every change. Where OpenGL itself runs on the processor (Mesa's llvmpipe
// and its kin: no graphics chip, as on a virtual display), Qt Quick's software renderer is the
// better choice: it repaints only the region that changed, so a waiting sign costs its own few
// pixels instead of the whole window twelve times a second.
namespace SceneRenderer {

// Whether an OpenGL renderer string names a rasteriser that runs on the processor.
bool isSoftwareRasterizer(const QString &renderer);

// Chooses before the first window is made; a renderer chosen in the environment stays.
// Returns whether the software renderer was chosen.
bool choose();

} // namespace SceneRenderer
