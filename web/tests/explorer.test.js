// The explorer in a real browser: headless Chromium opens the built site, served here on the
// loopback, and the module's WebAssembly build is checked against the native module file.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');

const {makeCases} = require('./samples.js');
const site = require('./site.js');
const {SSE2_ONLY, shadeTool, pagePicture, previewPicture, differingPixels, savedPicture, shown} =
  site;

const shared = site.useSite();
const openExplorer = (hash) => site.openExplorer(shared, hash);

test('samples shaded in the page equal the native module bit for bit', async (t) => {
  const cases = makeCases(0x6b76_7765_6221n, 3000, 3000);
  const native_ = spawnSync(shadeTool, [], {
    env: SSE2_ONLY, input: cases.map((c) => c.join(' ')).join('\n') + '\n',
    maxBuffer: 64 << 20,
  });
  assert.equal(native_.status, 0, `korvanthisel-shade failed: ${native_.stderr}`);
  const expected = native_.stdout.toString().trim().split('\n');
  assert.equal(expected.length, cases.length);

  const page = await openExplorer();
  const shaded = await page.evaluate((all) => {
    const number = window.numberOfBits;
    const bits = window.bitsOfNumber;
    const v3 = (values, at) => [number(values[at]), number(values[at + 1]), number(values[at + 2])];
    return all.map((c) => {
      const lights = [];
      for (let at = 13; at < c.length; at += 6) {
        lights.push({direction: v3(c, at), color: v3(c, at + 3)});
      }
      const r = window.korvanthisel.shade({
        position: v3(c, 0), normal: v3(c, 3), color: v3(c, 6), luminous: number(c[9]),
        diffuse: number(c[10]), specular: number(c[11]), roughness: number(c[12]),
      }, lights);
      return [...r.color, r.luminous, r.diffuse, r.specular].map(bits).join(' ');
    });
  }, cases);
  await page.close();

  // Results must agree to the bit, with one exception: a channel that is not a number in both.
  // Where two not-a-numbers meet in one operation (two from the inputs, or one made on the way,
  // such as ∞ − ∞), which of them comes out, and with which sign, depends on the order in which
  // the compiler put the operands of a sum or a product, and that order is free. A single one
  // passes through with its payload (the next test). Any other difference fails.
  const isNaNBits = (hex) => {
    const b = BigInt(`0x${hex}`);
    return (b & 0x7ff0000000000000n) === 0x7ff0000000000000n && (b & 0xfffffffffffffn) !== 0n;
  };
  const wrong = [];
  let payloads = 0;
  shaded.forEach((line, i) => {
    if (line === expected[i]) {
      return;
    }
    const got = line.split(' ');
    const want = expected[i].split(' ');
    if (got.every((g, k) => g === want[k] || (isNaNBits(g) && isNaNBits(want[k])))) {
      ++payloads;
    } else {
      wrong.push(i);
    }
  });
  assert.deepEqual(wrong.slice(0, 5).map((i) => ({input: cases[i].join(' '), page: shaded[i],
                                                  native: expected[i]})), [],
                   `${wrong.length} of ${cases.length} samples differ`);
  t.diagnostic(`${cases.length - payloads} of ${cases.length} samples equal bit for bit; ` +
               `${payloads} differ only in which not-a-number a channel holds`);
  // The adversarial half did reach the special values the comparison is meant to cover.
  const outputs = shaded.join(' ');
  for (const bits of ['fff0000000000000', 'fff8000000000000',
                      '8000000000000000', '3ff0000000000000']) {
    assert.ok(outputs.includes(bits), `no result with the bits ${bits}`);
  }
});

test('special doubles reach the module and come back as they are', async () => {
  const page = await openExplorer();
  const results = await page.evaluate(() => {
    const number = window.numberOfBits;
    const bits = window.bitsOfNumber;
    const shadeBits = (changes, lights) => {
      const sample = {position: [0, 0, 0], normal: [0, 1, 0], color: [0.8, 0.6, 0.4],
                      luminous: 0.5, diffuse: 1, specular: 1, roughness: 0.5};
      for (const [name, value] of Object.entries(changes)) {
        sample[name] = Array.isArray(value) ? value.map(number) : number(value);
      }
      const r = window.korvanthisel.shade(sample, lights);
      return [...r.color, r.luminous, r.diffuse, r.specular].map(bits);
    };
    const light = [{direction: [0, -0.96, 0.28], color: [1, 1, 1]}];
    const negativeZero = '8000000000000000';
    return {
      // No light: the colour is 0 x specular + (c x 0) x diffuse, so -0 in gives -0 out.
      negativeZero: shadeBits({color: [negativeZero, negativeZero, negativeZero],
                               specular: negativeZero}, []),
      // Lit: -infinity stays (there is no lower bound), +infinity is capped to exactly 1.
      infinite: shadeBits({color: ['fff0000000000000', '7ff0000000000000', '3fe0000000000000']},
                          light),
      // A not-a-number luminosity takes the layer depth of 0.05, as luminosity 1 does.
      nanLuminous: shadeBits({luminous: '7ff4000000000001'}, light),
      oneLuminous: shadeBits({luminous: '3ff0000000000000'}, light),
      nanColour: shadeBits({color: ['7ffc0000deadbeef', '3fe0000000000000',
                                    '3fe0000000000000']}, light),
    };
  });
  await page.close();
  assert.deepEqual(results.negativeZero, ['8000000000000000', '8000000000000000',
                                          '8000000000000000', '3ff0000000000000',
                                          '0000000000000000', '0000000000000000']);
  assert.deepEqual(results.infinite.slice(0, 2), ['fff0000000000000', '3ff0000000000000']);
  assert.deepEqual(results.nanLuminous, results.oneLuminous);
  // A not-a-number colour channel comes back as the very not-a-number the sums gave.
  assert.equal(results.nanColour[0], '7ffc0000deadbeef');
});

test('shade refuses arguments that are not numbers', async () => {
  const page = await openExplorer();
  const messages = await page.evaluate(() => {
    const sample = {position: [0, 0, 0], normal: [0, 1, 0], color: [1, 1, 1], luminous: 0.5,
                    diffuse: 1, specular: 1, roughness: 0.5};
    const light = {direction: [0, -1, 0], color: [1, 1, 1]};
    const attempt = (s, l) => {
      try {
        window.korvanthisel.shade(s, l);
        return 'accepted';
      } catch (error) {
        return `${error.name}: ${error.message}`;
      }
    };
    return [
      attempt({...sample, normal: [0, 1]}, []),
      attempt({...sample, roughness: '0.5'}, []),
      attempt(sample, [{direction: [0, -1, 0]}]),
      attempt(sample, {}),
      // Holes, undefined and lights missing a field, also after a light was shaded.
      attempt(sample, [light, light]),
      attempt(sample, [, light]), // eslint-disable-line no-sparse-arrays
      attempt(sample, [light, , light]), // eslint-disable-line no-sparse-arrays
      attempt(sample, [undefined]),
      attempt(sample, [light, {color: [1, 1, 1]}]),
      attempt(sample, [{direction: [0, -1, 0], color: [1, , 1]}]), // eslint-disable-line no-sparse-arrays
    ];
  });
  await page.close();
  assert.deepEqual(messages, [
    'TypeError: sample.normal must be an array of three numbers',
    'TypeError: sample.roughness must be a number',
    'TypeError: lights[0].color must be an array of three numbers',
    'TypeError: lights must be an array',
    'accepted',
    'TypeError: lights[0] must be an object',
    'TypeError: lights[1] must be an object',
    'TypeError: lights[0] must be an object',
    'TypeError: lights[1].direction must be an array of three numbers',
    'TypeError: lights[0].color must be an array of three numbers',
  ]);
});

test('nothing from an earlier call reaches a later result', async () => {
  // The same calls in a fresh page and in one that shaded other samples and lights first,
  // and was handed lights it refused.
  const calls = () => {
    const sample = {position: [0, 0, 0], normal: [0, 1, 0], color: [0.8, 0.6, 0.4],
                    luminous: 0.5, diffuse: 1, specular: 1, roughness: 0.5};
    const light = {direction: [0, -0.96, 0.28], color: [1, 1, 1]};
    const shade = window.korvanthisel.shade;
    return [shade(sample, [light]), shade(sample, []), shade({...sample, color: [0, 0, 0]}, [light])];
  };
  const fresh = await openExplorer();
  const expected = await fresh.evaluate(calls);
  await fresh.close();
  const used = await openExplorer();
  const got = await used.evaluate((source) => {
    const shade = window.korvanthisel.shade;
    const bright = {direction: [0, -1, 0], color: [1000, 1000, 1000]};
    const sample = {position: [1, 2, 3], normal: [1, 0, 0], color: [1, 1, 1], luminous: 0.1,
                    diffuse: 2, specular: 2, roughness: 0.9};
    shade(sample, [bright, bright, bright]);
    for (const lights of [[, bright], [bright, undefined], [bright, {direction: [0, 0, 1]}]]) { // eslint-disable-line no-sparse-arrays
      try {
        shade(sample, lights);
      } catch {
        // refused, as it must be
      }
    }
    return new Function(`return (${source})();`)();
  }, calls.toString());
  await used.close();
  assert.deepEqual(got, expected);
});

// The page's views against the preview tool run with the same settings, at the size shown.
const VIEWS = [
  {name: 'default sphere', hash: '',
   args: ['--layout', 'sphere', '--samples', '4', '--labels', 'off']},
  {name: 'swatch sheet', hash: 'layout=swatches',
   args: ['--layout', 'swatches', '--grid', '5x4', '--samples', '4']},
  {name: 'cloth, one light, other surface',
   hash: 'layout=cloth&color=0.2,0.4,0.9&luminosity=0.5&diffuse=0.7&specular=1.5' +
         '&roughness=0.8&samples=1&lights=0.3,-0.5,0.8,1,0.5,0.25,2',
   args: ['--layout', 'cloth', '--samples', '1', '--labels', 'off',
          '--color', '0.2,0.4,0.9', '--luminosity', '0.5', '--diffuse', '0.7',
          '--specular', '1.5', '--roughness', '0.8', '--light', 'distant:0.3,-0.5,0.8:1,0.5,0.25:2']},
  {name: 'no lights', hash: 'lights=none',
   args: ['--layout', 'sphere', '--samples', '4', '--labels', 'off',
          '--light', 'none']},
];

for (const view of VIEWS) {
  test(`the page's ${view.name} equals the preview tool's picture`, async () => {
    const page = await openExplorer(view.hash);
    const shown = await pagePicture(page);
    await page.close();
    const expected = previewPicture([...view.args, '--size', `${shown.width}x${shown.height}`]);
    assert.equal(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`);
    assert.equal(differingPixels(shown, expected), 0, 'pixels differ from the preview tool');
  });
}

test('moving a control or the key light changes the picture and the address', async () => {
  const page = await openExplorer();
  const before = await pagePicture(page);
  const hashBefore = await page.evaluate(() => location.hash);

  // Roughness up a few steps with the keyboard, as a user would.
  await page.focus('#roughness');
  for (let i = 0; i < 10; ++i) {
    await page.keyboard.press('ArrowRight');
  }
  const rougher = await pagePicture(page);
  assert.ok(differingPixels(before, rougher) > 1000, 'roughness did not change the picture');
  assert.equal(await page.$eval('#roughness-number', (e) => e.value), '0.4');

  // Drag the key light to the upper right of the sphere.
  await site.dragAcross(page, '#picture', [0.75, 0.25], 5);
  const dragged = await pagePicture(page);
  assert.ok(differingPixels(rougher, dragged) > 1000, 'dragging did not move the light');
  // The key light now meets the sphere head-on under the pointer: it travels along minus the
  // normal there, (x, y) = (0.25, 0.25) of the picture from its centre over 0.42 of its side.
  const key = (await page.evaluate(() => window.korvanthisel.settings.lights[0])).direction;
  const along = 0.25 / 0.42;
  assert.ok(Math.abs(key[0] + along) < 0.01 && Math.abs(key[1] + along) < 0.01,
            `key light travels along ${key}`);

  // The address now holds the settings: a page opened at it shows the same picture.
  await page.waitForFunction((old) => location.hash !== old && location.hash.includes('0.4'),
                             {}, hashBefore);
  const hash = await page.evaluate(() => location.hash.slice(1));
  await page.close();
  const reopened = await openExplorer(hash);
  const shared = await pagePicture(reopened);
  await reopened.close();
  assert.equal(differingPixels(dragged, shared), 0, 'the shared address shows another picture');
});

test('lights are added and removed, and with none the sphere is black', async () => {
  const page = await openExplorer();
  const count = () => page.$$eval('#lights li', (items) => items.length);
  assert.equal(await count(), 3);
  await page.click('#add-light');
  assert.equal(await count(), 4);
  const four = await pagePicture(page);
  await page.click('#lights li:nth-child(4) .remove');
  assert.equal(await count(), 3);
  const three = await pagePicture(page);
  assert.ok(differingPixels(four, three) > 1000, 'the added light changed nothing');
  // Picking the fill light by its name makes dragging move it, and the key light stays.
  const lights = () => page.evaluate(() => window.korvanthisel.settings.lights);
  const before = await lights();
  await page.click('#lights li:nth-child(2) .light-name');
  await page.$eval('#picture', (canvas) => canvas.scrollIntoView());
  const box = await (await page.$('#picture')).boundingBox();
  await page.mouse.click(box.x + box.width * 0.3, box.y + box.height * 0.6);
  const after = await lights();
  assert.deepEqual(after[0], before[0]);
  assert.notDeepEqual(after[1].direction, before[1].direction);
  assert.match(await page.$eval('#hint', (e) => e.textContent), /fill light/);

  await page.click('#clear-lights');
  assert.equal(await count(), 0);
  assert.equal(await shown(page, '#no-lights'), true);
  const dark = await pagePicture(page);
  // The sphere's centre pixel is black; the corner keeps the background.
  const at = (x, y) => [...dark.rgb.subarray((y * dark.width + x) * 3, (y * dark.width + x) * 3 + 3)];
  assert.deepEqual(at(256, 256), [0, 0, 0]);
  assert.deepEqual(at(2, 2), [41, 41, 46]);
  await page.close();
});

test('the response plot follows the roughness', async () => {
  const page = await openExplorer();
  const plotPixels = () => page.$eval('#plot', (c) =>
    Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join(','));
  const before = await plotPixels();
  await page.evaluate(() => {
    const slider = document.getElementById('roughness');
    slider.value = '0.9';
    slider.dispatchEvent(new Event('input'));
  });
  assert.notEqual(await plotPixels(), before);
  await page.close();
});

test('Save PNG downloads the picture as shown', async () => {
  const page = await openExplorer('layout=cloth&samples=1');
  const shownPicture = await pagePicture(page);
  const saved = await savedPicture(page, 'korvanthisel-cloth.png');
  await page.close();
  assert.equal(`${saved.width}x${saved.height}`, `${shownPicture.width}x${shownPicture.height}`);
  assert.equal(differingPixels(saved, shownPicture), 0);
});

test('without WebAssembly the page says why it cannot shade', async () => {
  const page = await shared.browser.newPage();
  await page.evaluateOnNewDocument(() => {
    delete window.WebAssembly;
  });
  await page.goto(shared.url);
  const rejected = await page.evaluate(() => window.korvanthisel.ready.then(
    () => 'resolved', (error) => error.message));
  assert.match(rejected, /WebAssembly/);
  // The message is what shows; the controls and the empty picture are gone.
  assert.equal(await shown(page, '#unavailable'), true);
  assert.equal(await shown(page, '#explorer'), false);
  assert.equal(await shown(page, '.bar-actions'), false);
  assert.match(await page.$eval('#unavailable', (e) => e.innerText), /WebAssembly/);
  await page.close();
});

test('a module that cannot be fetched is reported in the page', async () => {
  const page = await shared.browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('.wasm')) {
      request.respond({status: 404, body: 'not found'});
    } else {
      request.continue();
    }
  });
  await page.goto(shared.url);
  const rejected = await page.evaluate(() => window.korvanthisel.ready.then(
    () => 'resolved', (error) => error.message));
  assert.notEqual(rejected, 'resolved');
  assert.equal(await shown(page, '#unavailable'), true);
  assert.equal(await shown(page, '#explorer'), false);
  // In words a user can act on, not the loader's advice to its developers.
  const text = await page.$eval('#unavailable', (e) => e.innerText);
  assert.doesNotMatch(text, /ASSERTIONS|Aborted|-s |Build with/, text);
  assert.match(text, /korvanthisel\.wasm/, text);
  assert.match(text, /reload/i, text);
  await page.close();
});
