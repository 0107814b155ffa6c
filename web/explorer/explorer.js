// The explorer page: the module's WebAssembly build shades a picture in a worker as the
// controls move, and answers single samples through window.korvanthisel on this thread.
'use strict';

(() => {
  const SAMPLE_DOUBLES = 13;
  const LIGHT_DOUBLES = 6;
  const RESULT_DOUBLES = 6;

  // ---- The module on this thread: window.korvanthisel ------------------------------------

  let module = null;
  let readyResolve;
  let readyReject;
  const ready = new Promise((resolve, reject) => {
    readyResolve = resolve;
    readyReject = reject;
  });
  ready.catch(() => {}); // reported in the page; callers see the rejection themselves

  function vector(value, name) {
    if (!value || value.length !== 3) {
      throw new TypeError(`${name} must be an array of three numbers`);
    }
    for (let i = 0; i < 3; ++i) {
      if (typeof value[i] !== 'number') {
        throw new TypeError(`${name} must be an array of three numbers`);
      }
    }
    return value;
  }

  function scalar(value, name) {
    if (typeof value !== 'number') {
      throw new TypeError(`${name} must be a number`);
    }
    return value;
  }

  // Shades one sample through the module's evaluate. Numbers go into the module's memory and
  // come back out as they are: not-a-number, infinities and -0 included.
  function shade(sample, lights = []) {
    if (!module) {
      throw new Error('the module is not loaded yet: wait for korvanthisel.ready');
    }
    if (!sample || typeof sample !== 'object') {
      throw new TypeError('sample must be an object');
    }
    if (!Array.isArray(lights)) {
      throw new TypeError('lights must be an array');
    }
    const count = SAMPLE_DOUBLES + lights.length * LIGHT_DOUBLES;
    const at = module._explorer_exchange(count) / 8;
    const heap = module.HEAPF64;
    heap.set(vector(sample.position, 'sample.position'), at);
    heap.set(vector(sample.normal, 'sample.normal'), at + 3);
    heap.set(vector(sample.color, 'sample.color'), at + 6);
    heap[at + 9] = scalar(sample.luminous, 'sample.luminous');
    heap[at + 10] = scalar(sample.diffuse, 'sample.diffuse');
    heap[at + 11] = scalar(sample.specular, 'sample.specular');
    heap[at + 12] = scalar(sample.roughness, 'sample.roughness');
    // By index, so that a hole in the array is refused rather than skipped.
    for (let i = 0; i < lights.length; ++i) {
      const base = at + SAMPLE_DOUBLES + i * LIGHT_DOUBLES;
      const light = lights[i];
      if (!light || typeof light !== 'object') {
        throw new TypeError(`lights[${i}] must be an object`);
      }
      heap.set(vector(light.direction, `lights[${i}].direction`), base);
      heap.set(vector(light.color, `lights[${i}].color`), base + 3);
    }
    module._explorer_shade(lights.length);
    const out = module.HEAPF64.subarray(at, at + RESULT_DOUBLES);
    return {color: [out[0], out[1], out[2]], luminous: out[3], diffuse: out[4], specular: out[5]};
  }

  // ---- Settings ----------------------------------------------------------------------------

  const {unit, defaultLights, defaults, MAX_LIGHTS, applySettings, numberText, encodeState,
         decodeState, pictureSettings, aspect} = ExplorerSettings;
  let state = defaults();

  // ---- Elements ----------------------------------------------------------------------------

  const $ = (id) => document.getElementById(id);
  const canvas = $('picture');
  const context = canvas.getContext('2d');
  const status = $('status');

  function hex(color) {
    return '#' + color.map((c) => Math.round(Math.min(1, Math.max(0, c)) * 255)
      .toString(16).padStart(2, '0')).join('');
  }

  function fromHex(text) {
    return [1, 3, 5].map((i) => parseInt(text.slice(i, i + 2), 16) / 255);
  }

  function shortNumber(v, digits = 3) {
    return Number(v.toFixed(digits)).toString();
  }

  function colorText(c) {
    return c.map((x) => shortNumber(x, 3)).join(', ');
  }

  function layerDepth(luminosity) {
    const d = (1 - luminosity) * 100;
    return d >= 0.05 ? d : 0.05;
  }

  // Where a light comes from, as seen from the eye, in degrees: azimuth round the view axis
  // from straight ahead (positive to the right), elevation above the horizon.
  function anglesOf(d) {
    const u = unit(d);
    const toward = [-u[0], -u[1], -u[2]]; // from the surface towards the light
    return {
      azimuth: Math.atan2(toward[0], -toward[2]) * 180 / Math.PI,
      elevation: Math.asin(Math.max(-1, Math.min(1, toward[1]))) * 180 / Math.PI,
    };
  }

  // The direction of travel of a light coming from `azimuth`, `elevation` (held to ±90°).
  function directionFrom(azimuth, elevation) {
    const a = azimuth * Math.PI / 180;
    const e = Math.min(90, Math.max(-90, elevation)) * Math.PI / 180;
    return [-Math.cos(e) * Math.sin(a), -Math.sin(e), Math.cos(e) * Math.cos(a)];
  }

  // Angles to a tenth of a degree, as the angle boxes show them.
  const tenth = (v) => Number(v.toFixed(1));
  const angleText = (v) => String(tenth(v));

  // A slider and its number box, kept in step; `set` receives the new value.
  function bindNumber(name, set) {
    const slider = $(name);
    const box = $(`${name}-number`);
    slider.addEventListener('input', () => {
      set(Number(slider.value));
      changed();
    });
    box.addEventListener('change', () => {
      const v = Number(box.value);
      if (box.value !== '' && Number.isFinite(v)) {
        set(Math.min(Number(box.max), Math.max(Number(box.min), v)));
        changed();
      } else {
        showControls();
      }
    });
  }

  bindNumber('luminosity', (v) => { state.luminosity = v; });
  bindNumber('diffuse', (v) => { state.diffuse = v; });
  bindNumber('specular', (v) => { state.specular = v; });
  bindNumber('roughness', (v) => { state.roughness = v; });
  bindNumber('exposure', (v) => { state.exposure = v; });
  bindNumber('environmentRotation', (v) => { state.environmentRotation = v; });
  bindNumber('environmentIntensity', (v) => { state.environmentIntensity = v; });
  $('view').addEventListener('change', (e) => {
    state.view = e.target.value;
    changed();
  });
  $('color').addEventListener('input', (e) => {
    state.color = fromHex(e.target.value);
    changed();
  });
  $('background').addEventListener('input', (e) => {
    state.background = fromHex(e.target.value);
    changed();
  });
  $('layout').addEventListener('change', (e) => {
    state.layout = e.target.value;
    changed();
  });
  $('samples').addEventListener('change', (e) => {
    state.samples = Number(e.target.value);
    changed();
  });
  $('add-light').addEventListener('click', () => {
    if (state.lights.length >= MAX_LIGHTS) {
      return;
    }
    // A light from the upper left, the side the key light does not come from by default.
    state.lights.push({direction: [0.5, -0.6, 0.62], color: [1, 1, 1], intensity: 0.5});
    changed();
  });
  $('clear-lights').addEventListener('click', () => {
    state.lights = [];
    changed();
  });
  $('default-lights').addEventListener('click', () => {
    state.lights = defaultLights();
    changed();
  });
  $('reset').addEventListener('click', () => {
    state = defaults();
    changed();
  });

  const lightTemplate = $('light-row');
  const names = ['Key', 'Fill', 'Rim'];
  const lightName = (i) => names[i] || `Light ${i + 1}`;
  // How the page speaks of a light: "key light", "light 4".
  const lightTitle = (i) => names[i] ? `${names[i].toLowerCase()} light` : `light ${i + 1}`;
  let moved = 0; // the light that dragging moves

  function showLights() {
    const list = $('lights');
    list.replaceChildren();
    if (moved >= state.lights.length) {
      moved = 0;
    }
    $('hint-light').textContent = state.lights.length > 0
      ? lightTitle(moved) : 'light (one is added)';
    state.lights.forEach((light, i) => {
      const row = lightTemplate.content.firstElementChild.cloneNode(true);
      row.classList.toggle('selected', i === moved);
      const title = lightTitle(i);
      const Title = title[0].toUpperCase() + title.slice(1);
      const name = row.querySelector('.light-name');
      name.textContent = lightName(i);
      name.setAttribute('aria-pressed', String(i === moved));
      name.addEventListener('click', () => {
        moved = i;
        showLights();
        $('lights').children[i].querySelector('.light-name').focus();
      });
      row.querySelector('.remove').setAttribute('aria-label', `Remove ${title}`);
      const azimuth = row.querySelector('.light-azimuth');
      const elevation = row.querySelector('.light-elevation');
      azimuth.setAttribute('aria-label', `${Title} azimuth, degrees`);
      elevation.setAttribute('aria-label', `${Title} elevation, degrees`);
      showAngles(row, light);
      for (const box of [azimuth, elevation]) {
        box.addEventListener('change', () => {
          const a = Number(azimuth.value);
          const e = Number(elevation.value);
          if (azimuth.value !== '' && elevation.value !== '' && Number.isFinite(a) &&
              Number.isFinite(e)) {
            light.direction = directionFrom(a, e);
            changed({keepLights: true});
          }
          showAngles(row, light);
        });
      }
      const colour = row.querySelector('.light-color');
      colour.value = hex(light.color);
      colour.id = `light-${i}-color`;
      colour.setAttribute('aria-label', `${Title} colour`);
      row.querySelector('label').htmlFor = colour.id;
      row.querySelector('.light-color-value').textContent = colorText(light.color);
      colour.addEventListener('input', () => {
        light.color = fromHex(colour.value);
        changed({keepLights: true});
        row.querySelector('.light-color-value').textContent = colorText(light.color);
      });
      const slider = row.querySelector('.light-intensity');
      const box = row.querySelector('.light-intensity-number');
      slider.id = `light-${i}-intensity`;
      slider.setAttribute('aria-label', `${Title} intensity`);
      box.setAttribute('aria-label', `${Title} intensity, typed`);
      row.querySelectorAll('label')[1].htmlFor = slider.id;
      slider.value = String(light.intensity);
      box.value = numberText(light.intensity);
      slider.addEventListener('input', () => {
        light.intensity = Number(slider.value);
        box.value = numberText(light.intensity);
        changed({keepLights: true});
      });
      box.addEventListener('change', () => {
        const v = Number(box.value);
        if (box.value !== '' && Number.isFinite(v)) {
          light.intensity = Math.min(1000, Math.max(0, v));
          slider.value = String(light.intensity);
        }
        box.value = numberText(light.intensity);
        changed({keepLights: true});
      });
      row.querySelector('.remove').addEventListener('click', () => {
        state.lights.splice(i, 1);
        moved = moved > i ? moved - 1 : moved;
        changed();
      });
      list.append(row);
    });
    $('no-lights').hidden = state.lights.length > 0 || state.environment !== 'none';
    const full = state.lights.length >= MAX_LIGHTS;
    $('add-light').disabled = full;
    $('light-cap').hidden = !full;
    $('light-cap').textContent = `${MAX_LIGHTS} lights: the most the picture shades.`;
  }

  // A light's direction in its row's angle boxes.
  function showAngles(row, light) {
    const {azimuth, elevation} = anglesOf(light.direction);
    row.querySelector('.light-azimuth').value = angleText(azimuth);
    row.querySelector('.light-elevation').value = angleText(elevation);
  }

  function showControls() {
    for (const name of ['luminosity', 'diffuse', 'specular', 'roughness', 'exposure',
                        'environmentRotation', 'environmentIntensity']) {
      $(name).value = String(state[name]);
      $(`${name}-number`).value = numberText(state[name]);
    }
    $('depth').textContent = shortNumber(layerDepth(state.luminosity), 2);
    $('color').value = hex(state.color);
    $('color-value').textContent = colorText(state.color);
    $('background').value = hex(state.background);
    $('background-value').textContent = colorText(state.background);
    $('layout').value = state.layout;
    document.body.classList.toggle('sheet', state.layout === 'swatches');
    $('samples').value = String(state.samples);
    $('view').value = state.view;
    $('environment').value = state.environment;
    $('environmentBackground').checked = state.environmentBackground;
    document.body.classList.toggle('lit-by-environment', state.environment !== 'none');
  }

  // ---- Environment light -------------------------------------------------------------------

  let environments = null; // the page's module's environment, once it is loaded
  let environmentCache = {}; // the conversion's lights for each environment used
  let fileName = '';

  // The lights of `s`'s environment, turned and scaled, in the form of the page's own.
  function environmentLightsOf(s) {
    if (s.environment === 'none' || !environments) {
      return [];
    }
    if (!environmentCache[s.environment]) {
      try {
        environmentCache[s.environment] = environments.lights(s.environment);
      } catch (error) {
        $('environment-status').textContent = `The environment could not be used: ${error.message}`;
        return [];
      }
    }
    return ExplorerEnvironment.pageLights(environmentCache[s.environment],
                                          s.environmentRotation, s.environmentIntensity);
  }

  // What the worker shades for `s` at `width` × `height`: its lights, its environment's and
  // the backdrop.
  function shadedSettings(s, width, height) {
    return {...pictureSettings(s, width, height, environmentLightsOf(s)),
            backdrop: ExplorerEnvironment.backdrop(s)};
  }

  // Reads a Radiance HDR file the user chose or dropped and lights with it.
  async function useEnvironmentFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    environments.setFile(bytes);
    delete environmentCache.file;
    let lights;
    try {
      lights = environments.lights('file');
    } catch (error) {
      $('environment-status').textContent = `${file.name} could not be read: ${error.message}`;
      return;
    }
    environmentCache.file = lights;
    fileName = file.name;
    ExplorerEnvironment.shareFile(bytes);
    $('environment-file-option').disabled = false;
    $('environment-file-option').textContent = `File: ${file.name}`;
    $('environment-status').textContent = `${file.name}: ${lights.length} lights.`;
    state.environment = 'file';
    changed();
  }

  $('environment').addEventListener('change', (e) => {
    state.environment = e.target.value;
    changed();
  });
  $('environmentBackground').addEventListener('change', (e) => {
    state.environmentBackground = e.target.checked;
    changed();
  });
  $('environment-file').addEventListener('change', (e) => {
    if (e.target.files.length > 0) {
      useEnvironmentFile(e.target.files[0]);
    }
  });
  $('stage').addEventListener('dragover', (e) => {
    e.preventDefault();
  });
  $('stage').addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer.files.length > 0) {
      useEnvironmentFile(e.dataTransfer.files[0]);
    }
  });

  // ---- Drawing -----------------------------------------------------------------------------

  let worker = null;
  let requestId = 0;
  let shownId = 0;
  let idleWaiters = [];
  let pictureDone = false;

  // Samples the quick pass may shade: few enough to follow a dragged light frame by frame.
  const QUICK_SAMPLES = 16384;

  // The picture's size in device pixels: as wide as it is shown, so that it is drawn sharp.
  function pictureSize() {
    const ratio = window.devicePixelRatio || 1;
    const shownWidth = canvas.clientWidth || 512;
    const width = Math.min(4096, Math.max(8, Math.round(shownWidth * ratio)));
    return {width, height: Math.max(8, Math.round(width / aspect(state)))};
  }

  // Gives the canvas the picture's size, from the start: what reads it (the saved picture's
  // size) never sees another.
  function sizeCanvas() {
    const size = pictureSize();
    if (canvas.width !== size.width || canvas.height !== size.height) {
      canvas.width = size.width;
      canvas.height = size.height;
    }
    return size;
  }

  function requestPicture() {
    const {width, height} = sizeCanvas();
    showCommand(); // after the sizing: the size shown is the command's when none is typed
    if (!worker) {
      return;
    }
    const state = sides.a; // the page's picture is A's, whichever side the controls edit
    const settings = shadedSettings(state, width, height);
    pictureDone = false;
    requestId += 1;
    // A quick pass of the final layout first, with one sample for each block of pixels; then
    // the full picture at one sample per pixel, then (if more are asked for) at all of them:
    // each pass shades far fewer samples than the next.
    const block = Math.max(1, Math.ceil(Math.sqrt(width * height / QUICK_SAMPLES)));
    const passes = [{width, height, samples: 1, block}];
    if (state.samples > 1) {
      passes.push({width: settings.width, height: settings.height, samples: 1});
    }
    passes.push({width: settings.width, height: settings.height, samples: state.samples});
    worker.postMessage({type: 'render', id: requestId, settings, passes});
    requestSecond(passes, settings);
  }

  function onRows(m) {
    if (m.id !== requestId) {
      return; // an older request, overtaken
    }
    if (m.width !== canvas.width || m.height !== canvas.height) {
      return; // drawn for a size the picture no longer has
    }
    context.putImageData(new ImageData(m.rgba, m.width, m.count), 0, m.first);
    if (!m.done || m.pass + 1 < m.passes) {
      const share = m.done ? 0 : Math.round(100 * (m.first + m.count) / m.height);
      status.textContent = m.pass + 1 < m.passes ? 'Rendering…'
        : `Refining to ${m.samples} samples per pixel… ${share} %`;
      return;
    }
    pictureDone = true;
    shownId = m.id;
    const rate = m.seconds > 0 ? m.shaded / m.seconds / 1e6 : 0;
    status.textContent = `${m.width} × ${m.height} · ${m.samples} sample${m.samples === 1 ? '' : 's'}` +
      ` per pixel · shaded in ${m.seconds.toFixed(2)} s, ${rate.toFixed(1)} M samples/s`;
    const waiters = idleWaiters;
    idleWaiters = [];
    waiters.forEach((resolve) => resolve());
  }

  // The picture's shading is complete for the settings as they are now.
  const complete = () => pictureDone && shownId === requestId;

  function idle() {
    const first = complete() ? Promise.resolve()
      : new Promise((resolve) => idleWaiters.push(resolve));
    // Either picture may have been asked for again while the other was finishing.
    return Promise.all([first, second.idle()])
      .then(() => (complete() && second.complete() ? undefined : idle()));
  }

  // ---- Side by side ------------------------------------------------------------------------

  const second = ExplorerCompare.createPicture($('stage'));
  let compareMode = 'off';
  let editing = 'a'; // the settings the controls show and change
  const sides = {a: state, b: null};
  // Settings the two pictures share, so that they can be set against each other.
  const SHARED = ['layout', 'samples'];

  // B's picture in the passes and at the size of A's.
  function requestSecond(passes, settingsA) {
    if (compareMode === 'off') {
      second.stop();
      return;
    }
    const b = {...sides.b};
    SHARED.forEach((name) => { b[name] = sides.a[name]; });
    second.request(shadedSettings(b, settingsA.width, settingsA.height), passes,
                   settingsA.width, settingsA.height);
  }

  function showCompare() {
    const stage = $('stage');
    stage.classList.toggle('split', compareMode === 'split');
    stage.classList.toggle('side', compareMode === 'side');
    $('compare').value = compareMode;
    $('editing').hidden = compareMode === 'off';
    document.body.classList.toggle('comparing', compareMode !== 'off');
    for (const side of ['a', 'b']) {
      $(`edit-${side}`).setAttribute('aria-pressed', String(editing === side));
    }
  }

  function edit(side) {
    sides[editing] = state;
    editing = side;
    state = sides[side];
    changed();
  }

  $('compare').addEventListener('change', (e) => {
    sides[editing] = state;
    compareMode = e.target.value;
    if (compareMode === 'off') {
      edit('a');
      return;
    }
    // B starts as a copy of A, to be changed from there.
    sides.b = sides.b || JSON.parse(JSON.stringify(sides.a));
    changed();
  });
  $('edit-a').addEventListener('click', () => edit('a'));
  $('edit-b').addEventListener('click', () => edit('b'));
  $('copy-side').addEventListener('click', () => {
    const other = editing === 'a' ? 'b' : 'a';
    state = JSON.parse(JSON.stringify(sides[other]));
    changed();
  });
  $('plot-fixed').addEventListener('change', () => drawPlot());

  // Both sides' settings and the mode, as the address holds them.
  function address() {
    sides[editing] = state;
    return ExplorerCompare.encodeCompare(encodeState(sides.a),
                                         sides.b ? encodeState(sides.b) : '', compareMode);
  }

  function readSides(query, notes) {
    const read = ExplorerCompare.decodeCompare(query);
    compareMode = read.mode;
    sides.a = decodeState(read.a, notes);
    const notesB = [];
    sides.b = read.b === null ? null : decodeState(read.b, notesB);
    notes.push(...notesB.map((note) => `B: ${note}`));
    if (!sides.b) {
      editing = 'a';
    }
    state = sides[editing];
  }

  // ---- Key light by dragging ---------------------------------------------------------------

  // A point of the picture to the direction of a light that meets the sphere head-on there;
  // past the sphere's rim the light swings on round to the far side, up to 171° from the eye.
  function directionAt(event) {
    // The picture dragged on: A's, or B's beside it; both have the same size.
    const shown = event.currentTarget instanceof HTMLCanvasElement ? event.currentTarget : canvas;
    const box = shown.getBoundingClientRect();
    const px = (event.clientX - box.left) * canvas.width / box.width;
    const py = (event.clientY - box.top) * canvas.height / box.height;
    const radius = 0.42 * Math.min(canvas.width, canvas.height);
    const x = (px - canvas.width / 2) / radius;
    const y = (canvas.height / 2 - py) / radius;
    const r = Math.hypot(x, y);
    const angle = r <= 1 ? Math.asin(r) : Math.min(1.9, 1 + (r - 1) * 1.5) * Math.PI / 2;
    const normal = r > 0
      ? [Math.sin(angle) * x / r, Math.sin(angle) * y / r, -Math.cos(angle)]
      : [0, 0, -1];
    return unit([-normal[0], -normal[1], -normal[2]]);
  }

  let dragging = false;
  function dragTo(event) {
    if (state.lights.length === 0) {
      state.lights.push({direction: [0, 0, 1], color: [1, 1, 1], intensity: 1});
      moved = 0;
      showLights();
    }
    state.lights[moved].direction = directionAt(event);
    movedLightChanged();
  }

  function movedLightChanged() {
    const row = $('lights').children[moved];
    if (row) {
      showAngles(row, state.lights[moved]);
    }
    changed({keepLights: true});
  }

  // The arrow keys move the selected light 5° (1° with Shift) round or up and down.
  const ARROWS = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1]};
  canvas.addEventListener('keydown', (event) => {
    const arrow = ARROWS[event.key];
    if (!arrow || state.lights.length === 0) {
      return;
    }
    event.preventDefault();
    const step = event.shiftKey ? 1 : 5;
    const {azimuth, elevation} = anglesOf(state.lights[moved].direction);
    state.lights[moved].direction =
      directionFrom(tenth(azimuth) + arrow[0] * step, tenth(elevation) + arrow[1] * step);
    movedLightChanged();
  });
  // Side by side, dragging on a picture edits the settings it shows; split, the edited ones.
  for (const [picture, side] of [[canvas, 'a'], [second.canvas, 'b']]) {
    picture.addEventListener('pointerdown', (event) => {
      if (compareMode === 'side' && editing !== side) {
        edit(side);
      }
      dragging = true;
      picture.setPointerCapture(event.pointerId);
      dragTo(event);
    });
    picture.addEventListener('pointermove', (event) => {
      if (dragging) {
        dragTo(event);
      }
    });
    const endDrag = () => { dragging = false; };
    picture.addEventListener('pointerup', endDrag);
    picture.addEventListener('pointercancel', endDrag);
  }

  // ---- The response plot -------------------------------------------------------------------

  const plot = $('plot');

  function drawPlot() {
    if (module) {
      sides[editing] = state;
      const curves = ExplorerPlot.responseCurves(shade, sides.a);
      const b = compareMode === 'off' ? null : ExplorerPlot.responseCurves(shade, sides.b);
      ExplorerPlot.drawPlot(plot, curves, {second: b, fixedScale: $('plot-fixed').checked});
      plot.setAttribute('aria-label', ExplorerPlot.describe(curves, sides.a) +
                        (b ? ` B: ${ExplorerPlot.describe(b, sides.b)}` : ''));
    }
  }

  // ---- Changes, the address and saving ----------------------------------------------------

  let addressTimer = 0;
  function changed({keepLights = false} = {}) {
    sides[editing] = state;
    const other = sides[editing === 'a' ? 'b' : 'a'];
    if (other) {
      SHARED.forEach((name) => { other[name] = state[name]; });
    }
    showCompare();
    showControls();
    if (!keepLights) {
      showLights();
    }
    requestPicture();
    drawPlot();
    clearTimeout(addressTimer);
    addressTimer = setTimeout(() => {
      history.replaceState(null, '', `#${address()}`);
    }, 150);
  }

  // A new size, or a new device pixel ratio, shades the picture again at the size shown.
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    drawPlot();
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      const {width, height} = pictureSize();
      if (width !== canvas.width || height !== canvas.height) {
        requestPicture();
      }
    }, 100);
  });

  // Reads the settings from the address, saying what had to be changed on the way, and then
  // writes them back as they are used.
  function readAddress() {
    const notes = [];
    readSides(location.hash.slice(1), notes);
    $('notice').textContent = notes.join(' ');
    if (notes.length > 0) {
      history.replaceState(null, '', `#${address()}`);
    }
  }

  window.addEventListener('hashchange', () => {
    readAddress();
    changed();
  });

  // The size to export the edited settings' picture at: the size box's, or the one shown.
  function exportSize() {
    const box = $('save-size');
    const side = Number(box.value);
    if (box.value === '' || !Number.isFinite(side)) {
      return {width: canvas.width, height: canvas.height};
    }
    return ExplorerExport.exportSize(side, aspect(state));
  }

  function showCommand() {
    const {width, height} = exportSize();
    $('command').value = ExplorerExport.commandLine(
      shadedSettings(state, width, height), state.samples,
      [...state.lights, ...environmentLightsOf(state)]);
    $('command-backdrop').hidden = !(state.environment !== 'none' && state.environmentBackground);
  }
  $('save-size').addEventListener('change', () => {
    const box = $('save-size');
    if (box.value !== '') {
      const {width, height} = exportSize();
      box.value = String(Math.max(width, height));
    }
    showCommand();
  });

  // Saves the finished picture of the settings being edited: the one shown, once it is done,
  // or, at another size, one shaded for the purpose.
  $('save').addEventListener('click', async () => {
    const name = `korvanthisel-${state.layout}.png`;
    const {width, height} = exportSize();
    if (width === canvas.width && height === canvas.height) {
      if (!complete()) {
        status.textContent = 'Finishing the picture to save it…';
      }
      await idle();
      await ExplorerExport.download(editing === 'b' ? second.canvas : canvas, name);
      return;
    }
    const saving = `Saving ${width} × ${height}…`;
    status.textContent = saving;
    try {
      const image = await ExplorerExport.shade(shadedSettings(state, width, height),
                                               state.samples, (share) => {
        status.textContent = `${saving} ${Math.round(share * 100)} %`;
      });
      await ExplorerExport.download(image, name);
      status.textContent = `Saved ${width} × ${height}.`;
    } catch (error) {
      status.textContent = `The picture could not be saved: ${error.message}`;
    }
  });

  $('copy-command').addEventListener('click', async () => {
    showCommand();
    try {
      await navigator.clipboard.writeText($('command').value);
      status.textContent = 'Command line copied.';
    } catch {
      $('command').select();
      status.textContent = 'The command line is selected, ready to copy.';
    }
  });

  $('share').addEventListener('click', async () => {
    history.replaceState(null, '', `#${address()}`);
    try {
      await navigator.clipboard.writeText(location.href);
      $('notice').textContent = 'Link to this view copied.';
    } catch {
      $('notice').textContent = 'The address bar holds the link to this view.';
    }
  });

  // ---- Start -------------------------------------------------------------------------------

  function unavailable(reason) {
    $('explorer').hidden = true;
    document.querySelector('.bar-actions').hidden = true;
    $('unavailable').hidden = false;
    if (reason) {
      $('unavailable-reason').textContent = reason;
    }
    readyReject(new Error(reason || 'WebAssembly is not available'));
  }

  window.korvanthisel = {
    ready,
    shade,
    idle,
    get settings() {
      return JSON.parse(JSON.stringify(state));
    },
    set settings(value) {
      state = applySettings(state, value);
      changed();
    },
    // The environment of the settings as the conversion gives it, before its turn and scale.
    environmentLights() {
      if (!environments) {
        throw new Error('the module is not loaded yet: wait for korvanthisel.ready');
      }
      return state.environment === 'none' ? [] : environments.lights(state.environment);
    },
  };

  readAddress();
  showCompare();
  showControls();
  showLights();
  sizeCanvas();

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    unavailable('This browser offers no WebAssembly, which the shader needs to run.');
    return;
  }

  const loader = document.createElement('script');
  loader.src = 'korvanthisel.js';
  loader.onerror = () => unavailable('The shader module (korvanthisel.js) could not be loaded.');
  loader.onload = () => {
    createKorvanthiselModule().then((loaded) => {
      if (loaded._explorer_open() !== 0) {
        unavailable(`The shader module did not start: ${loaded.UTF8ToString(loaded._explorer_error())}`);
        return;
      }
      module = loaded;
      environments = ExplorerEnvironment.holder(loaded);
      worker = ExplorerPool.create();
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'ready') {
          requestPicture();
        } else if (m.type === 'rows') {
          onRows(m);
        } else if (m.type === 'failed' || m.type === 'error') {
          status.textContent = `The picture could not be shaded: ${m.message}`;
        }
      };
      worker.onerror = () => unavailable('The shading worker could not start.');
      drawPlot();
      readyResolve(window.korvanthisel);
    }, (error) => {
      // The loader's own message is for the module's developers; it goes to the console.
      console.error('korvanthisel.wasm:', error);
      unavailable('The shader itself (the file korvanthisel.wasm) could not be loaded. Reload ' +
                  'the page; if this message stays, the site is incomplete or its server does ' +
                  'not send that file, and serving the site again from a fresh build (./dev ' +
                  'explore) mends it.');
    });
  };
  document.head.append(loader);
})();
