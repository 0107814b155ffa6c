// Environment light: built-in maps and the user's HDR file become the same distant lights in
// the page as in the native conversion, bit for bit, and light the picture as the preview tool
// lights it with those lights; rotation, intensity and the background follow the controls.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const site = require('./site.js');
const {pagePicture, previewPicture, differingPixels, environmentTool} = site;

const shared = site.useSite();

// The native conversion's lights for `map` (a built-in's name or a file), as bits.
function nativeLights(map) {
  const run = spawnSync(environmentTool, [map, '64']);
  assert.equal(run.status, 0, `korvanthisel-environment failed: ${run.stderr}`);
  return run.stdout.toString().trim().split('\n');
}

// The page's lights for the environment in its settings, as the same bits.
function pageLights(page) {
  return page.evaluate(() => window.korvanthisel.environmentLights().map(
    (l) => [...l.direction, ...l.color].map(window.bitsOfNumber).join(' ')));
}

// A small map written by OpenImageIO's oiiotool (from Debian's openimageio-tools): a gradient
// sky with a bright patch, as a Radiance HDR file.
function writeMapFile() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvanthisel-map-'));
  const file = path.join(folder, 'patch.hdr');
  const run = spawnSync('oiiotool', [
    '--pattern', 'fill:topleft=0.9,0.8,0.7:topright=0.2,0.3,0.9:bottomleft=0.05,0.04,0.02:' +
    'bottomright=0.3,0.1,0.05', '48x24', '3',
    '--fill:color=40,32,20', '4x3+30+6', '-o', file]);
  assert.equal(run.status, 0, `oiiotool failed: ${run.stderr}`);
  return file;
}

test('the page\'s environment lights are the native conversion\'s, bit for bit', async (t) => {
  const page = await site.openExplorer(shared, 'samples=1');
  for (const name of ['studio', 'sky', 'sunset']) {
    await t.test(name, async () => {
      await page.evaluate((n) => { window.korvanthisel.settings = {environment: n}; }, name);
      const lights = await pageLights(page);
      assert.equal(lights.length, 64);
      assert.deepEqual(lights, nativeLights(name));
    });
  }
  await t.test('a Radiance HDR file, chosen', async () => {
    const file = writeMapFile();
    const input = await page.$('#environment-file');
    await input.uploadFile(file);
    await page.waitForFunction(() => window.korvanthisel.settings.environment === 'file');
    const lights = await pageLights(page);
    assert.deepEqual(lights, nativeLights(file));
    fs.rmSync(path.dirname(file), {recursive: true, force: true});
  });
  await t.test('a Radiance HDR file, dropped on the picture', async () => {
    const file = writeMapFile();
    await page.evaluate(() => { window.korvanthisel.settings = {environment: 'sunset'}; });
    await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'dropped.hdr'));
      document.getElementById('stage').dispatchEvent(
        new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, fs.readFileSync(file).toString('base64'));
    await page.waitForFunction(() => window.korvanthisel.settings.environment === 'file');
    assert.deepEqual(await pageLights(page), nativeLights(file));
    assert.match(await page.$eval('#environment-status', (e) => e.textContent), /dropped\.hdr/);
    fs.rmSync(path.dirname(file), {recursive: true, force: true});
  });
  await t.test('a file that is no HDR image is refused, and said so', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvanthisel-map-'));
    const file = path.join(folder, 'notes.hdr');
    fs.writeFileSync(file, 'not an image\n');
    await page.evaluate(() => { window.korvanthisel.settings = {environment: 'sky'}; });
    await (await page.$('#environment-file')).uploadFile(file);
    await page.waitForFunction(() => /notes\.hdr/.test(
      document.getElementById('environment-status').textContent));
    assert.match(await page.$eval('#environment-status', (e) => e.textContent),
                 /not a Radiance HDR/);
    assert.equal(await page.evaluate(() => window.korvanthisel.settings.environment), 'sky');
    fs.rmSync(folder, {recursive: true, force: true});
  });
  await page.close();
});

// Each case: the address, with an environment turned and scaled; the picture must be the
// preview tool's with the page's command line, which lists the environment's lights.
const LIT = [
  'environment=studio&lights=none&samples=1',
  'environment=sky&environmentRotation=-75&environmentIntensity=0.6&samples=1',
  'environment=sunset&environmentRotation=120&environmentIntensity=2.5&view=filmic' +
    '&layout=cloth&samples=1',
];

test('a picture lit by an environment equals the preview tool\'s with its lights', async (t) => {
  for (const hash of LIT) {
    await t.test(`#${hash}`, async () => {
      const page = await site.openExplorer(shared, hash);
      const shown = await pagePicture(page);
      const command = await page.$eval('#command', (e) => e.value);
      const lit = await page.evaluate(() => window.korvanthisel.settings);
      await page.close();
      const words = command.split(' ');
      words.splice(words.indexOf('--output'), 2);
      // The page's own lights and the environment's 64.
      assert.equal(words.filter((w) => w === '--light').length, lit.lights.length + 64);
      const expected = previewPicture(words.slice(1));
      assert.equal(differingPixels(shown, expected), 0, `pixels differ from ${command}`);
    });
  }
});

test('rotation and intensity move the light, and the background can show the map',
     async () => {
  const page = await site.openExplorer(shared, 'environment=sunset&lights=none&samples=1');
  const set = async (changes) => {
    await page.evaluate((c) => { window.korvanthisel.settings = c; }, changes);
    return pagePicture(page);
  };
  const plain = await pagePicture(page);
  const turned = await set({environmentRotation: 90});
  assert.ok(differingPixels(plain, turned) > 1000, 'the rotation changed nothing');
  const brighter = await set({environmentIntensity: 2});
  assert.ok(differingPixels(turned, brighter) > 1000, 'the intensity changed nothing');
  const corner = (p) => [...p.rgb.subarray(0, 3)];
  assert.deepEqual(corner(brighter), [41, 41, 46], 'the flat background moved');
  const behind = await set({environmentBackground: true});
  assert.notDeepEqual(corner(behind), [41, 41, 46], 'the background does not show the map');
  assert.equal(await page.$eval('#command-backdrop', (e) => e.hidden), false,
               'the command line does not say the tool shows a flat background');
  // The subject is lit as before; only what lies behind it changed.
  const centre = (p) => [...p.rgb.subarray((p.height / 2 * p.width + p.width / 2) * 3,
                                           (p.height / 2 * p.width + p.width / 2) * 3 + 3)];
  assert.deepEqual(centre(behind), centre(brighter));
  await page.close();
});
