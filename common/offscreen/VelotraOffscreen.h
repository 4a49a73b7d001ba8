#pragma once

namespace velotra {

// Arranges for the screens of Qt's offscreen platform to be removed when the
// application object is destroyed; other platforms free their own. Safe to
// call before the application exists and more than once.
void releaseOffscreenScreensAtExit();

}  // namespace velotra
