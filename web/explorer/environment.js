// Environment light: a built-in map or the user's Radiance HDR file, turned by the module's
// WebAssembly build into distant lights (the same conversion as the native renderer's), then
// turned about the vertical axis and scaled as the settings say. Used by the page and by the
// workers that shade its pictures.
'use strict';

const ExplorerEnvironment = (() => {

  const LIGHTS = 64; // the lights an environment becomes
  const BACKDROP_VIEW = 50; // the backdrop's vertical field of view, in degrees

  // The environment held by one instance of the module: `use(name)` makes the built-in map
  // `name`, or with 'file' the file given to `setFile`, the module's environment; it returns
  // an empty text, or why the map could not be made.
  function holder(module) {
    const names = [];
    for (let i = 0; ; ++i) {
      const name = module.UTF8ToString(module._explorer_environment_builtin_name(i));
      if (!name) {
        break;
      }
      names.push(name);
    }
    let current = null;
    let file = null;
    const failure = () => module.UTF8ToString(module._explorer_error());
    return {
      names,
      setFile(bytes) {
        file = bytes;
        if (current === 'file') {
          current = null;
        }
      },
      hasFile: () => file !== null,
      use(name) {
        if (name === current) {
          return '';
        }
        if (name === 'file') {
          if (!file) {
            return 'no environment file has been chosen';
          }
          const at = module._explorer_environment_file_bytes(file.length);
          module.HEAPU8.set(file, at);
          if (module._explorer_environment_file() !== 0) {
            return failure();
          }
        } else if (module._explorer_environment_builtin(names.indexOf(name)) !== 0) {
          return failure();
        }
        current = name;
        return '';
      },
      // The environment `name` as the conversion gives it: [{direction, color}, ...].
      lights(name) {
        const error = this.use(name);
        if (error) {
          throw new Error(error);
        }
        const count = module._explorer_environment_lights(LIGHTS);
        const at = module._explorer_exchange(0) / 8;
        const v = module.HEAPF64.subarray(at, at + count * 6);
        const lights = [];
        for (let i = 0; i < count; ++i) {
          lights.push({direction: Array.from(v.subarray(i * 6, i * 6 + 3)),
                       color: Array.from(v.subarray(i * 6 + 3, i * 6 + 6))});
        }
        return lights;
      },
    };
  }

  // The turn about +y by `degrees`, as a cosine and a sine.
  function turn(degrees) {
    const a = degrees * Math.PI / 180;
    return {cos: Math.cos(a), sin: Math.sin(a)};
  }

  // The conversion's `lights` as the page's own lights, turned by `degrees` about +y and
  // scaled by `intensity`: each keeps its colour's hue in 0..1 and carries its brightness in
  // its intensity, as the preview tool's --light takes them.
  function pageLights(lights, degrees, intensity) {
    const {cos, sin} = turn(degrees);
    const out = [];
    for (const {direction: [x, y, z], color} of lights) {
      const brightest = Math.max(...color);
      if (!(brightest > 0)) {
        continue;
      }
      out.push({direction: [x * cos + z * sin, y, z * cos - x * sin],
                color: color.map((c) => c / brightest), intensity: brightest * intensity});
    }
    return out;
  }

  // What a picture's settings say of the environment behind it, for the worker.
  function backdrop(s) {
    const {cos, sin} = turn(s.environmentRotation);
    return {shown: s.environment !== 'none' && s.environmentBackground, name: s.environment,
            cos, sin, intensity: s.environmentIntensity,
            tanHalfView: Math.tan(BACKDROP_VIEW / 2 * Math.PI / 180)};
  }

  // The workers that shade pictures, each told of the user's environment file.
  const workers = new Set();
  let sharedFile = null;
  function share(worker) {
    workers.add(worker);
    if (sharedFile) {
      worker.postMessage({type: 'environment-file', bytes: sharedFile});
    }
  }
  const unshare = (worker) => workers.delete(worker);
  function shareFile(bytes) {
    sharedFile = bytes;
    workers.forEach((worker) => worker.postMessage({type: 'environment-file', bytes}));
  }

  return {LIGHTS, holder, pageLights, backdrop, share, unshare, shareFile};
})();
