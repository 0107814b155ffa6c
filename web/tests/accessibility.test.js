// The explorer for assistive technology and the keyboard: every control named, the selected
// light exposed, light directions typed and moved by keys, the plot described, and live
// regions kept to the messages.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');

const shared = site.useSite();
const openExplorer = (hash) => site.openExplorer(shared, hash);

const CONTROL_ROLES = new Set(['button', 'slider', 'spinbutton', 'combobox', 'textbox',
                               'checkbox', 'radio', 'ColorWell', 'colorwell', 'listbox']);

// The accessibility tree's nodes, flattened.
function nodes(tree, out = []) {
  if (tree) {
    out.push(tree);
    (tree.children || []).forEach((child) => nodes(child, out));
  }
  return out;
}

test('every control has an accessible name, and a remove button names its light', async () => {
  const page = await openExplorer('layout=sphere');
  await page.click('#add-light');
  const tree = nodes(await page.accessibility.snapshot({interestingOnly: false}));
  const controls = tree.filter((n) => CONTROL_ROLES.has(n.role));
  const unnamed = controls.filter((n) => !n.name || !n.name.trim())
    .map((n) => `${n.role} (value ${JSON.stringify(n.value)})`);
  assert.deepEqual(unnamed, []);
  // Names are told apart: no two controls share one.
  const names = controls.map((n) => n.name);
  assert.deepEqual(names.filter((n, i) => names.indexOf(n) !== i), []);
  const removes = controls.filter((n) => n.role === 'button' && /^Remove/.test(n.name))
    .map((n) => n.name);
  assert.deepEqual(removes, ['Remove key light', 'Remove fill light', 'Remove rim light',
                             'Remove light 4']);
  await page.close();
});

test('the light that dragging moves is exposed as the pressed one', async () => {
  const page = await openExplorer();
  const pressed = () => page.$$eval('#lights .light-name', (buttons) =>
    buttons.map((b) => `${b.textContent}: ${b.getAttribute('aria-pressed')}`));
  assert.deepEqual(await pressed(), ['Key: true', 'Fill: false', 'Rim: false']);
  await page.click('#lights li:nth-child(2) .light-name');
  assert.deepEqual(await pressed(), ['Key: false', 'Fill: true', 'Rim: false']);
  // Focus stays on the button just pressed, for the keyboard user who pressed it.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Fill');
  await page.close();
});

// Directions typed as azimuth and elevation (degrees; where the light comes from, as seen from
// the eye), and the direction of travel each gives.
const TYPED_DIRECTIONS = [
  {azimuth: 0, elevation: 0, direction: [0, 0, 1]},
  {azimuth: 90, elevation: 0, direction: [-1, 0, 0]},
  {azimuth: -90, elevation: 0, direction: [1, 0, 0]},
  {azimuth: 0, elevation: 90, direction: [0, -1, 0]},
  {azimuth: 30, elevation: 45, direction: [-0.5 * Math.SQRT1_2, -Math.SQRT1_2,
                                          Math.sqrt(3) / 2 * Math.SQRT1_2]},
  {azimuth: 180, elevation: -30, direction: [0, 0.5, -Math.sqrt(3) / 2]},
];

test('light directions are typed as azimuth and elevation', async () => {
  const page = await openExplorer();
  const wrong = [];
  for (const {azimuth, elevation, direction} of TYPED_DIRECTIONS) {
    for (const [selector, value] of [['.light-azimuth', azimuth], ['.light-elevation', elevation]]) {
      await page.$eval(`#lights li:nth-child(2) ${selector}`, (box, text) => {
        box.value = text;
        box.dispatchEvent(new Event('change'));
      }, String(value));
    }
    const got = (await page.evaluate(() => window.korvanthisel.settings.lights[1])).direction;
    if (got.some((v, k) => !(Math.abs(v - direction[k]) < 1e-12))) {
      wrong.push(`azimuth ${azimuth}, elevation ${elevation}: direction ${got}`);
    }
  }
  await page.close();
  assert.deepEqual(wrong, []);
});

test('the arrow keys on the picture move the selected light', async () => {
  const page = await openExplorer('lights=0,0,1,1,1,1,1');
  const angles = () => page.$eval('#lights li', (row) =>
    [row.querySelector('.light-azimuth').value, row.querySelector('.light-elevation').value]);
  assert.deepEqual(await angles(), ['0', '0']);
  await page.focus('#picture');
  const keys = [['ArrowRight', ['5', '0']], ['ArrowRight', ['10', '0']], ['ArrowUp', ['10', '5']],
                ['ArrowLeft', ['5', '5']], ['ArrowDown', ['5', '0']], ['ArrowDown', ['5', '-5']]];
  for (const [key, expected] of keys) {
    await page.keyboard.press(key);
    assert.deepEqual(await angles(), expected, `after ${key}`);
  }
  const before = await site.pagePicture(page);
  await page.keyboard.press('ArrowLeft');
  const after = await site.pagePicture(page);
  assert.ok(site.differingPixels(before, after) > 100, 'the key did not move the light');
  await page.close();
});

test('the plot has a text alternative that follows it', async () => {
  const page = await openExplorer();
  const description = () => page.$eval('#plot', (plot) =>
    `${plot.getAttribute('role')}: ${plot.getAttribute('aria-label')}`);
  const before = await description();
  assert.match(before, /^img: .*diffuse.*specular/i);
  await page.$eval('#roughness', (slider) => {
    slider.value = '0.9';
    slider.dispatchEvent(new Event('input'));
  });
  assert.notEqual(await description(), before);
  await page.close();
});

test('live regions are the page\'s messages, not its value readouts', async () => {
  const page = await openExplorer();
  const live = await page.$$eval(
    '[aria-live]:not([aria-live="off"]), output, [role="status"], [role="alert"], [role="log"]',
    (elements) => elements.map((e) => e.id || e.className));
  await page.close();
  assert.deepEqual(live.sort(), ['notice', 'unavailable']);
});
