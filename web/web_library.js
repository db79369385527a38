// The page's side of the browser platform, linked into the game's
// JavaScript: the clock, drawing the screen, and whether a test drives the
// main loop. Module is the game's instance; the page sets Module.canvas and,
// for tests, Module.virtualClock and Module.manualPasses.
mergeInto(LibraryManager.library, {
  // Milliseconds since the game started, or the test's virtual time.
  web_ticks: function () {
    if (Module.virtualClock !== undefined) return Module.virtualClock >>> 0;
    if (Module.clockStart === undefined) Module.clockStart = performance.now();
    return Math.floor(performance.now() - Module.clockStart) >>> 0;
  },

  // Copies the 0x00RRGGBB screen into the canvas as opaque RGBA.
  web_show_screen: function (pixels, pitch, width, height) {
    var canvas = Module.canvas;
    if (!canvas) return;
    if (!Module.screenImage || Module.screenImage.width !== width || Module.screenImage.height !== height) {
      Module.screenContext = canvas.getContext('2d', { alpha: false });
      Module.screenImage = Module.screenContext.createImageData(width, height);
      Module.screenWords = new Uint32Array(Module.screenImage.data.buffer);
    }
    var out = Module.screenWords;
    var heap = HEAPU32;
    for (var y = 0; y < height; y++) {
      var row = (pixels + y * pitch) >> 2;
      var o = y * width;
      for (var x = 0; x < width; x++) {
        var p = heap[row + x];
        // Canvas memory is R, G, B, A in bytes: little-endian 0xAABBGGRR.
        out[o + x] = 0xFF000000 | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >>> 16) & 0xFF);
      }
    }
    Module.screenContext.putImageData(Module.screenImage, 0, 0);
    if (Module.onPresent) Module.onPresent();
  },

  // 1 when a test calls web_run_pass itself instead of the display refresh.
  web_manual_passes: function () {
    return Module.manualPasses ? 1 : 0;
  },
});
