// The fixture the browser suites share: the built site served on the loopback, one headless
// Chromium, and the native build the page is compared with.
//
// Set KORVANTHISEL_SITE to the built site (default build/web/explorer) and KORVANTHISEL_NATIVE
// to a native build folder with the module, korvanthisel-shade, korvanthisel-environment and
// the preview tool (default build/ci).
'use strict';

const {before, after} = require('node:test');
const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {serve} = require('../serve.js');
const {launch} = require('./browser.js');
const {readPng} = require('./png.js');

const repository = path.resolve(__dirname, '..', '..');
const site = process.env.KORVANTHISEL_SITE || path.join(repository, 'build', 'web', 'explorer');
const native = process.env.KORVANTHISEL_NATIVE || path.join(repository, 'build', 'ci');
const shadeTool = path.join(native, 'tools', 'shade', 'korvanthisel-shade');
const previewTool = path.join(native, 'tools', 'preview', 'korvanthisel-preview');
const environmentTool = path.join(native, 'tools', 'environment', 'korvanthisel-environment');

// The native module on glibc's SSE2 code paths, which WebAssembly's arithmetic matches; with
// its FMA paths a few results differ in the last bits.
const SSE2_ONLY = {...process.env, GLIBC_TUNABLES: 'glibc.cpu.hwcaps=-AVX2,-FMA'};

// Serves the site and starts the browser around the tests of the file that calls it; the
// returned object's `url` and `browser` are set once the tests run.
function useSite() {
  const shared = {url: '', browser: null};
  let served;
  before(async () => {
    for (const file of [path.join(site, 'index.html'), shadeTool, previewTool, environmentTool]) {
      assert.ok(fs.existsSync(file), `${file} is missing: build the web and ci presets first`);
    }
    served = await serve(site);
    shared.url = served.url;
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser?.close();
    served?.server.close();
  });
  return shared;
}

// Conversions between a double and its bits as 16 hex digits, for the scripts the tests run
// in a page, which cannot see the test's own functions.
function installBitConversions() {
  const view = new DataView(new ArrayBuffer(8));
  window.numberOfBits = (hex) => {
    view.setBigUint64(0, BigInt(`0x${hex}`));
    return view.getFloat64(0);
  };
  window.bitsOfNumber = (value) => {
    view.setFloat64(0, value);
    return view.getBigUint64(0).toString(16).padStart(16, '0');
  };
}

// A fresh page of `shared`'s site with the explorer loaded, at `hash` (settings) if given, in
// a window of `viewport` (by default 1280 × 1000 at one device pixel a CSS pixel).
async function openExplorer(shared, hash = '', viewport = {width: 1280, height: 1000}) {
  const page = await shared.browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${shared.url}${hash ? `#${hash}` : ''}`);
  await page.evaluate(() => window.korvanthisel.ready);
  await page.evaluate(installBitConversions);
  page.errors = errors;
  return page;
}

// The picture on the page once it is complete, as RGB bytes.
async function pagePicture(page) {
  await page.evaluate(() => window.korvanthisel.idle());
  return canvasPicture(page);
}

// The picture on the page (or another canvas, by its id) as it is now, as RGB bytes.
async function canvasPicture(page, id = 'picture') {
  const {width, height, rgba} = await page.evaluate((canvasId) => {
    const canvas = document.getElementById(canvasId);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) {
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return {width: canvas.width, height: canvas.height, rgba: btoa(text)};
  }, id);
  return {width, height, rgb: Buffer.from(rgba, 'base64')};
}

function previewPicture(args) {
  const output = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'korvanthisel-web-')), 'p.png');
  const run = spawnSync(previewTool, [...args, '--output', output], {env: SSE2_ONLY});
  assert.equal(run.status, 0, `preview failed: ${run.stderr}`);
  const picture = readPng(output);
  fs.rmSync(path.dirname(output), {recursive: true, force: true});
  return picture;
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) {
      ++count;
    }
  }
  return count;
}

// Clicks Save PNG and reads the file it downloads into a fresh folder.
async function savedPicture(page, name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvanthisel-download-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  await page.click('#save');
  const file = path.join(folder, name);
  for (let i = 0; i < 200 && !fs.existsSync(file); ++i) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.ok(fs.existsSync(file), `Save PNG wrote no ${name}`);
  const saved = readPng(file);
  fs.rmSync(folder, {recursive: true, force: true});
  return saved;
}

// Drags with the mouse across the element `selector` from its centre to the point `to` (as
// shares of its width and height), in `steps` moves.
async function dragAcross(page, selector, to, steps) {
  await page.$eval(selector, (e) => e.scrollIntoView());
  const box = await (await page.$(selector)).boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * to[0], box.y + box.height * to[1], {steps});
  await page.mouse.up();
}

// Whether the element takes up room on the page (is displayed at all).
function shown(page, selector) {
  return page.$eval(selector, (e) => e.getClientRects().length > 0);
}

module.exports = {SSE2_ONLY, shadeTool, environmentTool, useSite, openExplorer, pagePicture, canvasPicture,
                  previewPicture, differingPixels, savedPicture, dragAcross, shown};
