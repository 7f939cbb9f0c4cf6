// W19: the page applying a dense patch to a 16 MiB raw image, in headless
// Chromium: the module's own run (its files already in its memory) beside
// the native run, and the time from the click to the download. Prints
// rows of the benchmark's table. Arguments: the workload's folder (in.bin,
// patch.hex for -b0, expected.bin) and the native mendle.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const [folder, nativeMendle, runsText = "5"] = process.argv.slice(2);
const runs = Number(runsText);
const here = path.dirname(fileURLToPath(import.meta.url));
const page_path = path.resolve(here, "..", "dist", "mendle.html");
const browserPath = process.env.MENDLE_CHROMIUM || (process.env.PATH || "").split(path.delimiter).map((d) => path.join(d, "chromium")).find((p) => fs.existsSync(p));
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

const native = [];
for (let i = 0; i < runs; i++) {
  fs.rmSync(path.join(folder, "out.bin"), { force: true });
  const start = process.hrtime.bigint();
  spawnSync(nativeMendle, ["-b0", "in.bin", "out.bin", "patch.hex"], { cwd: folder });
  native.push(Number(process.hrtime.bigint() - start) / 1e9);
}
const expected = fs.readFileSync(path.join(folder, "expected.bin"));
const nativeOk = Buffer.compare(fs.readFileSync(path.join(folder, "out.bin")), expected) === 0;

const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"];
const browser = await chromium.launch({ executablePath: browserPath, headless: true, args: flags });
const page = await (await browser.newContext({ acceptDownloads: true })).newPage();
await page.goto(pathToFileURL(page_path).href);
await page.selectOption("#kind", "-b");
await page.fill("#base", "0");
await page.setInputFiles("#image", path.join(folder, "in.bin"));
await page.setInputFiles("#hex", path.join(folder, "patch.hex"));
await page.waitForFunction(() => !document.body.dataset.busy);

// the module's run alone: a fresh instance, the files written, then callMain timed
const inModule = await page.evaluate(async (runs) => {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const module = await createMendle({ thisProgram: "mendle", noInitialRun: true, quit: (s, t) => { throw t; } });
    if (window.growByDoubling) growByDoubling(module);
    module.FS.writeFile("in.bin", picked.image.bytes);
    module.FS.writeFile("patch.hex", picked.hex[0].bytes);
    const start = performance.now();
    try { module.callMain(["-b0", "in.bin", "out.bin", "patch.hex"]); } catch (e) { /* its status */ }
    times.push((performance.now() - start) / 1000);
  }
  return times;
}, runs);

const clicks = [];
let pageOk = true;
for (let i = 0; i < runs; i++) {
  const start = Date.now();
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#run")]);
  const file = await download.path();
  clicks.push((Date.now() - start) / 1000);
  pageOk = pageOk && Buffer.compare(fs.readFileSync(file), expected) === 0;
  await page.waitForFunction(() => !document.body.dataset.busy);
}
await browser.close();

const floor = median(native), module = median(inModule), click = median(clicks);
const row = (tool, seconds, ok) => console.log(`| w19 | ${tool} | ${seconds.toFixed(6)} | - | ${(seconds / floor).toFixed(2)} | ${ok} |`);
row("mendle, native (floor)", floor, nativeOk ? "ok" : "WRONG");
row("the page's module, its run", module, "-");
row("the page, click to download", click, pageOk ? "ok" : "WRONG");
process.exit(nativeOk && pageOk ? 0 : 1);
