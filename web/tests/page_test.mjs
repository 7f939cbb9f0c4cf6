// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core. For each case it picks the files as a user would,
// clicks, takes the download and compares it byte for byte with what the
// native programs make of the same files, and the messages and status
// the page shows with theirs. Exit 77 (skipped) when the browser, the
// page or playwright-core is missing.
import { spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
const pagePath = process.env.MENDLE_PAGE || path.join(root, "web", "dist", "mendle.html");
const binaries = {
  mendle: process.env.MENDLE_BINARY || path.join(root, "build", "mendle"),
  "mendle-diff": process.env.MENDLE_DIFF_BINARY || path.join(root, "build", "mendle-diff"),
  "mendle-pok": process.env.MENDLE_POK_BINARY || path.join(root, "build", "mendle-pok"),
};

// MENDLE_PAGE_REQUIRED (CI): what is missing is a failure, not a skip.
function skip(why) {
  console.log((process.env.MENDLE_PAGE_REQUIRED ? "missing: " : "skipped: ") + why);
  process.exit(process.env.MENDLE_PAGE_REQUIRED ? 1 : 77);
}

function onPath(name) {
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(folder, name);
    try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch { /* not here */ }
  }
  return null;
}

const chromium = process.env.MENDLE_CHROMIUM || onPath("chromium") || onPath("chromium-browser");
if (!chromium) skip("no chromium (Debian chromium), or MENDLE_CHROMIUM");
if (!fs.existsSync(pagePath)) skip(pagePath + " is not built (web/build.sh)");
let playwright;
try { playwright = await import("playwright-core"); } catch { skip("no playwright-core (npm ci in web/)"); }
for (const tool of ["pasmo", "xxd", "snapconv", "dskform", "cpmcp"])
  if (!onPath(tool)) skip(`no ${tool} (Debian pasmo, xxd, fuse-emulator-utils, libdsk-utils, cpmtools)`);

// The fixtures: the bundled examples, and images made by the real tools.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "mendle-page-"));
const inWork = (name) => path.join(work, name);
execFileSync(path.join(root, "examples", "build_examples.sh"), [work], { stdio: "ignore" });
for (const name of ["hello-tap.hex", "you-tap.hex", "hello-com.hex", "you-com.hex", "snapshot.hex"])
  fs.copyFileSync(path.join(root, "examples", name), inWork(name));

function hexRecord(address, data, type = 0) {
  let sum = data.length + (address >> 8) + (address & 0xff) + type;
  let text = ":" + [data.length, address >> 8, address & 0xff, type].map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join("");
  for (const b of data) { text += b.toString(16).toUpperCase().padStart(2, "0"); sum += b; }
  return text + ((0x100 - (sum & 0xff)) & 0xff).toString(16).toUpperCase().padStart(2, "0") + "\n";
}
const endRecord = ":00000001FF\n";

// a 128K .SNA: header, banks 5, 2 and 3 (paged), PC, paging, the rest
const bank = (n) => Buffer.alloc(16384, n * 17 + 1);
fs.writeFileSync(inWork("s128.sna"), Buffer.concat([Buffer.alloc(27), bank(5), bank(2), bank(3), Buffer.from([0x00, 0x80, 3, 0]),
  bank(0), bank(1), bank(4), bank(6), bank(7)]));
execFileSync("snapconv", ["s128.sna", "s128.szx"], { cwd: work, stdio: "ignore" });
fs.writeFileSync(inWork("banks.hex"), hexRecord(0xc010, [1, 2, 3]) + ":020000040011E9\n" + hexRecord(0x8000, [0x44]) + endRecord);
// an .SCL archive of one code file
{
  const code = fs.readFileSync(inWork("hello.com")), data = Buffer.concat([code, Buffer.alloc(256 - (code.length % 256))]);
  const entry = Buffer.concat([Buffer.from("hello   C"), Buffer.from([0x00, 0x80, code.length & 0xff, code.length >> 8, data.length / 256])]);
  const scl = Buffer.concat([Buffer.from("SINCLAIR"), Buffer.from([1]), entry, data]);
  let sum = 0;
  for (const b of scl) sum += b;
  const tail = Buffer.alloc(4);
  tail.writeUInt32LE(sum >>> 0);
  fs.writeFileSync(inWork("game.scl"), Buffer.concat([scl, tail]));
}
execFileSync("dskform", ["-type", "dsk", "-format", "pcw180", "p3.dsk"], { cwd: work, stdio: "ignore" });
execFileSync("cpmcp", ["-f", "pcw", "-T", "dsk", "p3.dsk", "hello.com", "0:HELLO.COM"], { cwd: work, stdio: "ignore" });
fs.writeFileSync(inWork("game.pok"), "NInfinite lives\nM 8 35000 0 0\nZ 8 35001 201 0\nNStart on level\nZ 8 35100 256 0\nY\n");
fs.writeFileSync(inWork("undo.pok"), "NInfinite lives\nM 8 35000 0 58\nZ 8 35001 201 54\nY\n");
fs.writeFileSync(inWork("poked.sna"), (() => {
  const sna = Buffer.from(fs.readFileSync(inWork("game.sna")));
  sna[35000 - 0x3fe5] = 0; sna[35001 - 0x3fe5] = 201;
  return sna;
})());
fs.writeFileSync(inWork("clash.hex"), hexRecord(0x8021, [0x41]) + endRecord);
fs.writeFileSync(inWork("cut.tap"), fs.readFileSync(inWork("hello.tap")).subarray(0, 120));

function native(program, args) {
  const result = spawnSync(binaries[program], args, { cwd: work });
  return { status: result.status, out: result.stdout.toString(), err: result.stderr.toString() };
}

// Each case: what the user picks and clicks, and the native runs it must
// match. out: the file the native run writes (the download's twin).
const cases = [
  { name: "a tape with -find and two hex files", image: "hello.tap", hex: ["hello-tap.hex", "you-tap.hex"], find: true,
    runs: [["mendle", ["-find", "hello.tap", "native.out", "hello-tap.hex", "you-tap.hex"]]], out: "native.out" },
  { name: "a 128K snapshot through the bank space", image: "s128.sna", hex: ["banks.hex"],
    runs: [["mendle", ["s128.sna", "native.out", "banks.hex"]]], out: "native.out" },
  { name: "an .SZX snapshot", image: "s128.szx", hex: ["banks.hex"],
    runs: [["mendle", ["s128.szx", "native.out", "banks.hex"]]], out: "native.out" },
  { name: "a TR-DOS archive", image: "game.scl", hex: ["hello-tap.hex"],
    runs: [["mendle", ["game.scl", "native.out", "hello-tap.hex"]]], out: "native.out" },
  { name: "a +3 disk, the file chosen by name", image: "p3.dsk", hex: ["hello-com.hex", "you-com.hex"], file: "HELLO.COM",
    runs: [["mendle", ["-file:HELLO.COM", "p3.dsk", "native.out", "hello-com.hex", "you-com.hex"]]], out: "native.out" },
  { name: "a .POK trainer with a value", image: "game.sna", pok: "game.pok", trainers: { 1: null, 2: "5" },
    runs: [["mendle-pok", ["-t1", "-t2:5", "game.pok", "game.hex"]], ["mendle", ["game.sna", "native.out", "game.hex"]]],
    out: "native.out", screenshot: true },
  { name: "a .POK trainer undone", image: "poked.sna", pok: "undo.pok", trainers: { 1: null }, undo: true,
    runs: [["mendle-pok", ["-t1", "-undo", "undo.pok", "undo.hex"]], ["mendle", ["poked.sna", "native.out", "undo.hex"]]],
    out: "native.out" },
  { name: "two hex files in conflict: no download", image: "hello.tap", hex: ["hello-tap.hex", "clash.hex"],
    runs: [["mendle", ["hello.tap", "native.out", "hello-tap.hex", "clash.hex"]]] },
  { name: "a damaged tape: no download", image: "cut.tap", hex: ["hello-tap.hex"], find: true,
    runs: [["mendle", ["-find", "cut.tap", "native.out", "hello-tap.hex"]]] },
  { name: "check: the patch would change bytes", image: "hello.tap", hex: ["hello-tap.hex"], mode: "check",
    runs: [["mendle", ["-check", "hello.tap", "hello-tap.hex"]]], changes: true },
  { name: "a patch made by mendle-diff", image: "game.sna", modified: "game2.sna", mode: "diff",
    runs: [["mendle-diff", ["game.sna", "game2.sna", "native.out"]]], out: "native.out" },
];

const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"];
const browser = await playwright.chromium.launch({ executablePath: chromium, headless: true, args: flags });
const context = await browser.newContext({ acceptDownloads: true });
const page = await context.newPage();
const pageUrl = pathToFileURL(pagePath).href;
let failures = 0;

function expectEqual(what, got, wanted, caseName) {
  if (Buffer.isBuffer(wanted) ? Buffer.compare(got, wanted) === 0 : got === wanted) return;
  failures++;
  console.log(`FAIL ${caseName}: ${what}\n  page:   ${JSON.stringify(Buffer.isBuffer(got) ? got.length + " bytes" : got)}\n  native: ${JSON.stringify(Buffer.isBuffer(wanted) ? wanted.length + " bytes" : wanted)}`);
}

async function settled() {
  await page.waitForFunction(() => !document.body.dataset.busy);
}

for (const c of cases) {
  await page.goto(pageUrl);
  await page.setInputFiles("#image", inWork(c.image));
  await settled();
  const listing = native("mendle", ["-list", c.image]);
  expectEqual("the listing", await page.textContent("#listing"), listing.out + (listing.err ? "\n" + listing.err : ""), c.name);
  await page.check(`#mode-${c.mode || "apply"}`);
  if (c.find) await page.check("#find");
  if (c.file) await page.selectOption("#file", c.file);
  if (c.hex) await page.setInputFiles("#hex", c.hex.map(inWork));
  if (c.modified) await page.setInputFiles("#modified", inWork(c.modified));
  if (c.pok) {
    await page.setInputFiles("#pok", inWork(c.pok));
    await settled();
    for (const [number, value] of Object.entries(c.trainers)) {
      await page.check(`#trainer-${number}`);
      if (value !== null) await page.fill(`#value-${number}`, value);
    }
    if (c.undo) await page.check("#undo");
  }
  await settled();
  let downloaded = null;
  if (c.out) {
    try {
      const [download] = await Promise.all([page.waitForEvent("download", { timeout: 20000 }), page.click("#run")]);
      downloaded = fs.readFileSync(await download.path());
    } catch (e) {
      downloaded = Buffer.from("no download: " + e.message);
    }
  } else {
    await page.click("#run");
  }
  await settled();
  fs.rmSync(inWork("native.out"), { force: true });
  const results = c.runs.map(([program, args]) => native(program, args));
  const last = results[results.length - 1];
  const outcome = await page.textContent("#outcome");
  expectEqual("the status", /status (\d+)/.exec(outcome)?.[1], String(last.status), c.name);
  expectEqual("the messages", await page.textContent("#messages"), results.map((r) => r.err).join(""), c.name);
  if (c.changes) expectEqual("the changes", await page.textContent("#changes"), last.out, c.name);
  if (c.out) expectEqual("the download", downloaded, fs.readFileSync(inWork(c.out)), c.name);
  else expectEqual("no download", await page.isHidden("#download"), true, c.name);
  if (c.screenshot && process.env.MENDLE_SCREENSHOT)
    await page.screenshot({ path: process.env.MENDLE_SCREENSHOT, fullPage: true });
  console.log(`${failures ? "..." : "ok"} ${c.name}`);
}

// a narrow screen: nothing wider than the window but the listings, which scroll
await page.setViewportSize({ width: 360, height: 800 });
await page.goto(pageUrl);
const wide = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
expectEqual("a narrow screen scrolls sideways", wide, false, "narrow screen");
// the keyboard reaches every control in order, each with a label
const unlabelled = await page.evaluate(() => [...document.querySelectorAll("input, select, button")]
  .filter((e) => !e.labels?.length && !e.getAttribute("aria-label") && e.tagName !== "BUTTON").map((e) => e.id));
expectEqual("every control has a label", unlabelled.join(" "), "", "labels");
await page.focus("#image");
const order = [];
for (let i = 0; i < 8; i++) {
  order.push(await page.evaluate(() => document.activeElement.id));
  await page.keyboard.press("Tab");
}
expectEqual("the focus order", order.join(" "), "image kind base mode-apply hex pok find nocrc", "keyboard");

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
if (failures) {
  console.log(`${failures} failures`);
  process.exit(1);
}
console.log("all cases agree with the native programs");
