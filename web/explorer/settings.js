// The explorer's settings: the preview tool's defaults, the rules each field's values follow
// (read from the page's address, or checked when a script assigns them), and what the worker
// renders for them.
'use strict';

const ExplorerSettings = (() => {

  // `v` made unit length; null when it has no direction (zero, or not finite). A vector too
  // short or too long to square is first scaled by its largest component.
  function unit(v) {
    const length = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 1e-150 && length < 1e150) {
      return [v[0] / length, v[1] / length, v[2] / length];
    }
    const largest = Math.max(Math.abs(v[0]), Math.abs(v[1]), Math.abs(v[2]));
    if (!(largest > 0) || largest === Infinity) {
      return null;
    }
    return unit([v[0] / largest, v[1] / largest, v[2] / largest]);
  }

  // The preview tool's key, fill and rim lights. Directions are kept as given and made unit
  // length where the picture is shaded, as the preview tool does with its --light values, so
  // that the same text gives the same picture in both.
  const defaultLights = () => [
    {direction: [0.62, -0.55, 0.56], color: [1, 0.96, 0.9], intensity: 0.95},
    {direction: [-0.85, 0.15, 0.5], color: [0.82, 0.9, 1], intensity: 0.35},
    {direction: [-0.35, -0.45, -0.82], color: [1, 1, 1], intensity: 0.8},
  ];

  // The preview tool's defaults for its close-up layouts, at 4 samples per pixel.
  const defaults = () => ({
    layout: 'sphere',
    color: [0.85, 0.52, 0.32],
    luminosity: 0.9,
    diffuse: 1,
    specular: 1,
    roughness: 0.3,
    samples: 4,
    background: [0.16, 0.16, 0.18],
    lights: defaultLights(),
    exposure: 0,
    view: 'raw',
    environment: 'none',
    environmentRotation: 0,
    environmentIntensity: 1,
    environmentBackground: false,
  });

  const LAYOUTS = ['sphere', 'cloth', 'swatches'];
  const SAMPLE_CHOICES = [1, 4, 16];
  const VIEWS = ['raw', 'srgb', 'filmic'];
  const MAX_STOPS = 10;
  const MAX_LIGHTS = 64; // the page's own; an environment's lights come on top
  const ENVIRONMENTS = ['none', 'studio', 'sky', 'sunset'];
  const HEAD_ON = [0, 0, 1];

  // ---- The fields ---------------------------------------------------------------------------
  //
  // Each field says what it accepts, checks a value a script assigns (throwing a TypeError for
  // the wrong kind of value and a RangeError for one out of range), and reads the address's
  // text: `number` gives a number by the address's one rule, or null when the text is none.

  const clamp = (v, low, high) => Math.min(high, Math.max(low, v));
  const isNumber = (v) => typeof v === 'number';

  function numberField(low, high) {
    return {
      accepts: `a number from ${low} to ${high}`,
      check(v, fail) {
        if (!isNumber(v)) {
          fail(TypeError);
        }
        if (!(v >= low && v <= high)) {
          fail(RangeError);
        }
        return v;
      },
      read(text, number) {
        const v = number(text);
        return v === null ? undefined : clamp(v, low, high);
      },
    };
  }

  // Three numbers, each checked and read as `part` does.
  function tripleOf(part, accepts) {
    const triple = (v, fail) => {
      if (!Array.isArray(v) || v.length !== 3) {
        fail(TypeError);
      }
      const out = [];
      for (let i = 0; i < 3; ++i) { // by index: a hole is undefined, not skipped
        out.push(part(v[i], fail));
      }
      return out;
    };
    return {
      accepts,
      check: triple,
      readList(values, number) {
        const v = values.map(number);
        return v.length === 3 && v.every((x) => x !== null) ? v : undefined;
      },
    };
  }

  const unitInterval = numberField(0, 1);
  const colorField = {
    ...tripleOf(unitInterval.check, 'an array of three numbers from 0 to 1 (red, green, blue)'),
    read(text, number) {
      const v = this.readList(text.split(','), number);
      return v && v.map((x) => clamp(x, 0, 1));
    },
  };

  function choiceField(choices, accepts) {
    return {
      accepts,
      check(v, fail) {
        if (typeof v !== typeof choices[0]) {
          fail(TypeError);
        }
        if (!choices.includes(v)) {
          fail(RangeError);
        }
        return v;
      },
      read(text, number) {
        if (typeof choices[0] === 'string') {
          return choices.includes(text) ? text : undefined;
        }
        // A number takes the nearest of the choices.
        const v = number(text);
        if (v === null) {
          return undefined;
        }
        const within = clamp(v, Math.min(...choices), Math.max(...choices));
        return choices.reduce((best, c) => Math.abs(c - within) < Math.abs(best - within) ? c : best);
      },
    };
  }

  const intensityField = numberField(0, 1000);
  const directionField = tripleOf((v, fail) => {
    if (!isNumber(v)) {
      fail(TypeError);
    }
    return v;
  }, 'an array of three finite numbers, not all zero (the direction the light travels in)');

  const LIGHT_PARTS = ['direction', 'color', 'intensity'];
  const lightsField = {
    accepts: `an array of at most ${MAX_LIGHTS} lights {direction: [x, y, z], ` +
             'color: [r, g, b], intensity}',
    check(v, fail, name) {
      if (!Array.isArray(v)) {
        fail(TypeError);
      }
      if (v.length > MAX_LIGHTS) {
        fail(RangeError);
      }
      const lights = [];
      for (let i = 0; i < v.length; ++i) {
        const at = `${name}[${i}]`;
        const light = v[i];
        if (!light || typeof light !== 'object') {
          throw new TypeError(`${at} must be a light {direction: [x, y, z], color: [r, g, b], ` +
                              'intensity}');
        }
        for (const key of Object.keys(light)) {
          if (!LIGHT_PARTS.includes(key)) {
            throw new TypeError(`${at} has no field '${key}': a light has ` +
                                `${LIGHT_PARTS.join(', ')}`);
          }
        }
        const failing = (part, accepts) => (kind) => {
          throw new kind(`${at}.${part} must be ${accepts}`);
        };
        const towards = directionField.check(
          light.direction, failing('direction', directionField.accepts));
        if (!unit(towards)) {
          failing('direction', directionField.accepts)(RangeError);
        }
        lights.push({
          direction: towards,
          color: colorField.check(light.color, failing('color', colorField.accepts)),
          intensity: intensityField.check(light.intensity,
                                          failing('intensity', intensityField.accepts)),
        });
      }
      return lights;
    },
    read(text, number, notes) {
      if (text === 'none') {
        return [];
      }
      const parts = text.split(';');
      const lights = [];
      parts.forEach((part, i) => {
        const v = part.split(',').map(number);
        if (v.length !== 7 || v.some((x) => x === null)) {
          notes.push(`Light ${i + 1} in the address could not be read and was left out.`);
          return;
        }
        let towards = v.slice(0, 3);
        if (!unit(towards)) {
          notes.push(`Light ${i + 1}'s direction ${part.split(',').slice(0, 3).join(', ')} ` +
                     'has no length; it now shines head-on.');
          towards = [...HEAD_ON];
        }
        lights.push({direction: towards, color: v.slice(3, 6).map((x) => clamp(x, 0, 1)),
                     intensity: clamp(v[6], 0, 1000)});
      });
      if (lights.length > MAX_LIGHTS) {
        notes.push(`The address holds ${lights.length} lights; the page shades at most ` +
                   `${MAX_LIGHTS}, the first ${MAX_LIGHTS} are kept.`);
        lights.length = MAX_LIGHTS;
      }
      return lights;
    },
  };

  // An environment: a built-in one by name; 'file', the user's own, is set by choosing the
  // file and cannot come from an address or a script.
  const environmentField = {
    ...choiceField(ENVIRONMENTS, "'none', 'studio', 'sky' or 'sunset'"),
    read(text, number, notes) {
      if (text === 'file') {
        notes.push('The environment came from a file, which the address cannot hold: ' +
                   'choose the file again.');
        return undefined;
      }
      return ENVIRONMENTS.includes(text) ? text : undefined;
    },
  };
  const switchField = {
    accepts: 'true or false',
    check(v, fail) {
      if (typeof v !== 'boolean') {
        fail(TypeError);
      }
      return v;
    },
    read: (text) => (text === 'on' ? true : text === 'off' ? false : undefined),
  };

  const FIELDS = {
    layout: choiceField(LAYOUTS, "'sphere', 'cloth' or 'swatches'"),
    color: colorField,
    luminosity: unitInterval,
    diffuse: numberField(0, 100),
    specular: numberField(0, 100),
    roughness: numberField(0.001, 100),
    samples: choiceField(SAMPLE_CHOICES, '1, 4 or 16'),
    background: colorField,
    lights: lightsField,
    exposure: numberField(-MAX_STOPS, MAX_STOPS),
    view: choiceField(VIEWS, "'raw', 'srgb' or 'filmic'"),
    environment: environmentField,
    environmentRotation: numberField(-180, 180),
    environmentIntensity: numberField(0, 100),
    environmentBackground: switchField,
  };

  // ---- Scripts' assignments -----------------------------------------------------------------

  // `state` with the fields `value` names set to their values; throws, changing nothing, when
  // any of them is wrong.
  function applySettings(state, value) {
    if (!value || typeof value !== 'object' || Array.isArray(value)) {
      throw new TypeError('settings must be an object of fields: ' +
                          Object.keys(FIELDS).join(', '));
    }
    const next = JSON.parse(JSON.stringify(state));
    for (const [name, v] of Object.entries(value)) {
      const field = FIELDS[name];
      if (!field) {
        throw new TypeError(`settings has no field '${name}': the fields are ` +
                            Object.keys(FIELDS).join(', '));
      }
      const at = `settings.${name}`;
      next[name] = field.check(v, (kind) => {
        throw new kind(`${at} must be ${field.accepts}`);
      }, at);
    }
    return next;
  }

  // ---- The address --------------------------------------------------------------------------

  // Written so that every double reads back as it is.
  const numberText = (value) => String(value);

  function encodeState(s) {
    const p = new URLSearchParams();
    p.set('layout', s.layout);
    p.set('color', s.color.map(numberText).join(','));
    p.set('luminosity', numberText(s.luminosity));
    p.set('diffuse', numberText(s.diffuse));
    p.set('specular', numberText(s.specular));
    p.set('roughness', numberText(s.roughness));
    p.set('samples', String(s.samples));
    p.set('background', s.background.map(numberText).join(','));
    p.set('exposure', numberText(s.exposure));
    p.set('view', s.view);
    p.set('environment', s.environment);
    p.set('environmentRotation', numberText(s.environmentRotation));
    p.set('environmentIntensity', numberText(s.environmentIntensity));
    p.set('environmentBackground', s.environmentBackground ? 'on' : 'off');
    p.set('lights', s.lights.length === 0 ? 'none' : s.lights.map((l) =>
      [...l.direction, ...l.color, l.intensity].map(numberText).join(',')).join(';'));
    return p.toString();
  }

  // The address's one rule for numbers: a decimal number, with an optional sign, point and
  // exponent, or Infinity; anything else (empty, NaN, hexadecimal, words) is none.
  const DECIMAL = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^[-+]?Infinity$/;
  const addressNumber = (text) => DECIMAL.test(text) ? Number(text) : null;

  // The settings the address `query` holds; what it does not hold, or holds in no readable
  // form, keeps its default. Anything changed on the way is described in `notes`.
  function decodeState(query, notes = []) {
    const s = defaults();
    const p = new URLSearchParams(query);
    for (const [name, field] of Object.entries(FIELDS)) {
      if (p.has(name)) {
        const v = field.read(p.get(name), addressNumber, notes);
        if (v !== undefined) {
          s[name] = v;
        }
      }
    }
    return s;
  }

  // What the worker renders for the settings `s` at `width` × `height` pixels, with
  // `environmentLights` (in the form of the settings' own) after the settings' lights.
  function pictureSettings(s, width, height, environmentLights = []) {
    const sheet = s.layout === 'swatches';
    return {
      layout: s.layout,
      width,
      height,
      labels: sheet,
      color: s.color,
      diffuse: s.diffuse,
      specular: s.specular,
      // The sheet spreads roughness across and luminosity down, as the preview tool does.
      roughness: sheet ? [0.05, 0.85] : [s.roughness, s.roughness],
      luminosity: sheet ? [0.9, 0.99] : [s.luminosity, s.luminosity],
      columns: sheet ? 5 : 1,
      rows: sheet ? 4 : 1,
      background: s.background,
      lights: [...s.lights, ...environmentLights].map((l) => ({
        kind: 'distant', direction: unit(l.direction), color: l.color, intensity: l.intensity})),
      exposure: s.exposure,
      view: s.view,
    };
  }

  // The picture's shape: width over height.
  const aspect = (s) => s.layout === 'swatches' ? 5 / 4 : 1;

  return {unit, defaultLights, defaults, LAYOUTS, SAMPLE_CHOICES, VIEWS, MAX_STOPS, MAX_LIGHTS,
          FIELDS,
          applySettings, numberText, encodeState, decodeState, pictureSettings, aspect};
})();
