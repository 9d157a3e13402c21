#!/usr/bin/env node
// Writes src/regexp/unicode/unicode_tables.cpp, the constant Unicode 5.1 tables
// of the regular-expression engine, from the npm package of the Unicode 5.1
// character data.
//
//   node tools/gen_unicode_tables.mjs            regenerate the committed file
//   node tools/gen_unicode_tables.mjs --check    fail if the committed file differs
//   --data DIR   use an installed copy of the package instead of installing one
//   --out FILE   write somewhere else
//
// Without --data the package is installed into a fresh temporary folder, which
// is removed afterwards. Every count the engine relies on is checked; any
// difference stops the run with a message and a non-zero exit status.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const PACKAGE = '@unicode/unicode-5.1.0';
const PACKAGE_VERSION = '2.0.7';  // pinned so that a rerun reads the same data

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const defaultOut = path.join(repoRoot, 'src/regexp/unicode/unicode_tables.cpp');

// Expected shape of the data; the engine's header fixes the first three.
const EXPECTED_CHAR_RECORDS = 19316;
const EXPECTED_LAST_RECORD = 0xE01EF;
const EXPECTED_SCRIPT_PAIRS = { Common: 530, Latin: 42, Greek: 51, Vai: 6, Cherokee: 1 };
// Code points with a lower-case mapping, and the most code points that share
// one folding (i I U+0130, k K U+212A and seven more classes have three).
const EXPECTED_CASE_PARTNERS = 1023;
const EXPECTED_LARGEST_FOLDING = 3;

// General categories by the package's folder names, with their CategoryMask.
const CATEGORIES = {
    Lowercase_Letter: ['Ll', 0x0081], Uppercase_Letter: ['Lu', 0x0082],
    Titlecase_Letter: ['Lt', 0x0084], Modifier_Letter: ['Lm', 0x0088], Other_Letter: ['Lo', 0x0090],
    Nonspacing_Mark: ['Mn', 0x0101], Spacing_Mark: ['Mc', 0x0102], Enclosing_Mark: ['Me', 0x0104],
    Space_Separator: ['Zs', 0x0201], Line_Separator: ['Zl', 0x0202], Paragraph_Separator: ['Zp', 0x0204],
    Math_Symbol: ['Sm', 0x0401], Currency_Symbol: ['Sc', 0x0402], Modifier_Symbol: ['Sk', 0x0404],
    Other_Symbol: ['So', 0x0408],
    Decimal_Number: ['Nd', 0x0801], Letter_Number: ['Nl', 0x0802], Other_Number: ['No', 0x0804],
    Dash_Punctuation: ['Pd', 0x1001], Open_Punctuation: ['Ps', 0x1002], Close_Punctuation: ['Pe', 0x1004],
    Initial_Punctuation: ['Pi', 0x1008], Final_Punctuation: ['Pf', 0x1010],
    Connector_Punctuation: ['Pc', 0x1020], Other_Punctuation: ['Po', 0x1040],
    Control: ['Cc', 0x2001], Format: ['Cf', 0x2002], Private_Use: ['Co', 0x2004], Surrogate: ['Cs', 0x2008],
    Unassigned: ['Cn', 0x2010],
};
const MASK_NAME = new Map(Object.values(CATEGORIES).map(([name, mask]) => [mask, 'Category' + name]));
const CN = 0x2010;
const CASED_LETTER = 0x0087;

// The ranges that the character data gives as first/last pairs; their code
// points get no records of their own.
const RANGES = [
    [0x3400, 0x4DB5, 0x0090], [0x4E00, 0x9FC3, 0x0090], [0xAC00, 0xD7A3, 0x0090],
    [0xD800, 0xDB7F, 0x2008], [0xDB80, 0xDBFF, 0x2008], [0xDC00, 0xDFFF, 0x2008],
    [0xE000, 0xF8FF, 0x2004], [0xF0000, 0xFFFFD, 0x2004], [0x100000, 0x10FFFD, 0x2004],
    [0x20000, 0x2A6D6, 0x0090],
];

// Block names in ascending code-point order, as patterns write them.
const BLOCK_NAMES = [
    'InBasicLatin', 'InLatin1Supplement', 'InLatinExtendedA', 'InLatinExtendedB', 'InIPAExtensions',
    'InSpacingModifierLetters', 'InCombiningDiacriticalMarks', 'InGreekandCoptic', 'InCyrillic',
    'InCyrillicSupplement', 'InArmenian', 'InHebrew', 'InArabic', 'InSyriac', 'InArabicSupplement',
    'InThaana', 'InNKo', 'InDevanagari', 'InBengali', 'InGurmukhi', 'InGujarati', 'InOriya', 'InTamil',
    'InTelugu', 'InKannada', 'InMalayalam', 'InSinhala', 'InThai', 'InLao', 'InTibetan', 'InMyanmar',
    'InGeorgian', 'InHangulJamo', 'InEthiopic', 'InEthiopicSupplement', 'InCherokee',
    'InUnifiedCanadianAboriginalSyllabics', 'InOgham', 'InRunic', 'InTagalog', 'InHanunoo', 'InBuhid',
    'InTagbanwa', 'InKhmer', 'InMongolian', 'InLimbu', 'InTaiLe', 'InNewTaiLue', 'InKhmerSymbols',
    'InBuginese', 'InBalinese', 'InSundanese', 'InLepcha', 'InOlChiki', 'InPhoneticExtensions',
    'InPhoneticExtensionsSupplement', 'InCombiningDiacriticalMarksSupplement', 'InLatinExtendedAdditional',
    'InGreekExtended', 'InGeneralPunctuation', 'InSuperscriptsandSubscripts', 'InCurrencySymbols',
    'InCombiningDiacriticalMarksforSymbols', 'InLetterlikeSymbols', 'InNumberForms', 'InArrows',
    'InMathematicalOperators', 'InMiscellaneousTechnical', 'InControlPictures',
    'InOpticalCharacterRecognition', 'InEnclosedAlphanumerics', 'InBoxDrawing', 'InBlockElements',
    'InGeometricShapes', 'InMiscellaneousSymbols', 'InDingbats', 'InMiscellaneousMathematicalSymbolsA',
    'InSupplementalArrowsA', 'InBraillePatterns', 'InSupplementalArrowsB',
    'InMiscellaneousMathematicalSymbolsB', 'InSupplementalMathematicalOperators',
    'InMiscellaneousSymbolsandArrows', 'InGlagolitic', 'InLatinExtendedC', 'InCoptic',
    'InGeorgianSupplement', 'InTifinagh', 'InEthiopicExtended', 'InCyrillicExtendedA',
    'InSupplementalPunctuation', 'InCJKRadicalsSupplement', 'InKangxiRadicals',
    'InIdeographicDescriptionCharacters', 'InCJKSymbolsandPunctuation', 'InHiragana', 'InKatakana',
    'InBopomofo', 'InHangulCompatibilityJamo', 'InKanbun', 'InBopomofoExtended', 'InCJKStrokes',
    'InKatakanaPhoneticExtensions', 'InEnclosedCJKLettersandMonths', 'InCJKCompatibility',
    'InCJKUnifiedIdeographsExtensionA', 'InYijingHexagramSymbols', 'InCJKUnifiedIdeographs',
    'InYiSyllables', 'InYiRadicals', 'InVai', 'InCyrillicExtendedB', 'InModifierToneLetters',
    'InLatinExtendedD', 'InSylotiNagri', 'InPhagspa', 'InSaurashtra', 'InKayahLi', 'InRejang', 'InCham',
    'InHangulSyllables', 'InHighSurrogates', 'InHighPrivateUseSurrogates', 'InLowSurrogates',
    'InPrivateUseArea', 'InCJKCompatibilityIdeographs', 'InAlphabeticPresentationForms',
    'InArabicPresentationFormsA', 'InVariationSelectors', 'InVerticalForms', 'InCombiningHalfMarks',
    'InCJKCompatibilityForms', 'InSmallFormVariants', 'InArabicPresentationFormsB',
    'InHalfwidthandFullwidthForms', 'InSpecials', 'InLinearBSyllabary', 'InLinearBIdeograms',
    'InAegeanNumbers', 'InAncientGreekNumbers', 'InAncientSymbols', 'InPhaistosDisc', 'InLycian',
    'InCarian', 'InOldItalic', 'InGothic', 'InUgaritic', 'InOldPersian', 'InDeseret', 'InShavian',
    'InOsmanya', 'InCypriotSyllabary', 'InPhoenician', 'InLydian', 'InKharoshthi', 'InCuneiform',
    'InCuneiformNumbersandPunctuation', 'InByzantineMusicalSymbols', 'InMusicalSymbols',
    'InAncientGreekMusicalNotation', 'InTaiXuanJingSymbols', 'InCountingRodNumerals',
    'InMathematicalAlphanumericSymbols', 'InMahjongTiles', 'InDominoTiles',
    'InCJKUnifiedIdeographsExtensionB', 'InCJKCompatibilityIdeographsSupplement', 'InTags',
    'InVariationSelectorsSupplement', 'InSupplementaryPrivateUseAreaA', 'InSupplementaryPrivateUseAreaB',
];

// Script names in the order in which patterns look them up.
const SCRIPT_NAMES = [
    'Common', 'Latin', 'Greek', 'Cyrillic', 'Armenian', 'Hebrew', 'Arabic', 'Syriac', 'Thaana',
    'Devanagari', 'Bengali', 'Gurmukhi', 'Gujarati', 'Oriya', 'Tamil', 'Telugu', 'Kannada', 'Malayalam',
    'Sinhala', 'Thai', 'Lao', 'Tibetan', 'Myanmar', 'Georgian', 'Hangul', 'Ethiopic', 'Cherokee',
    'Canadian_Aboriginal', 'Ogham', 'Runic', 'Khmer', 'Mongolian', 'Hiragana', 'Katakana', 'Bopomofo',
    'Han', 'Yi', 'Old_Italic', 'Gothic', 'Deseret', 'Inherited', 'Tagalog', 'Hanunoo', 'Buhid',
    'Tagbanwa', 'Limbu', 'Tai_Le', 'Linear_B', 'Ugaritic', 'Shavian', 'Osmanya', 'Cypriot', 'Braille',
    'Buginese', 'Coptic', 'New_Tai_Lue', 'Glagolitic', 'Tifinagh', 'Syloti_Nagri', 'Old_Persian',
    'Kharoshthi', 'Balinese', 'Cuneiform', 'Phoenician', 'Phags_Pa', 'Nko', 'Sundanese', 'Lepcha',
    'Ol_Chiki', 'Vai', 'Saurashtra', 'Kayah_Li', 'Rejang', 'Lycian', 'Carian', 'Lydian', 'Cham',
];

class DataError extends Error {}

function fail(message) {
    throw new DataError(message);
}

function expect(what, actual, expected) {
    if (actual !== expected) fail(`${what}: found ${show(actual)}, expected ${show(expected)}`);
}

function show(value) {
    return typeof value === 'number' && value > 9 ? `${value} (0x${value.toString(16).toUpperCase()})` : String(value);
}

function hex(value) {
    return '0x' + value.toString(16).toUpperCase().padStart(4, '0');
}

function parseArgs(argv) {
    const args = { check: false, data: null, out: defaultOut };
    for (let i = 0; i < argv.length; ++i) {
        const arg = argv[i];
        if (arg === '--check') args.check = true;
        else if (arg === '--data' && i + 1 < argv.length) args.data = path.resolve(argv[++i]);
        else if (arg === '--out' && i + 1 < argv.length) args.out = path.resolve(argv[++i]);
        else fail(`unknown argument ${arg} (use --check, --data DIR, --out FILE)`);
    }
    return args;
}

function installPackage() {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'unicode-5.1-'));
    console.log(`installing ${PACKAGE}@${PACKAGE_VERSION} into ${tmp}`);
    execFileSync('npm', ['install', '--prefix', tmp, '--no-save', '--no-audit', '--no-fund',
                         `${PACKAGE}@${PACKAGE_VERSION}`], { stdio: ['ignore', 'ignore', 'inherit'] });
    return { dir: path.join(tmp, 'node_modules', PACKAGE), cleanup: () => fs.rmSync(tmp, { recursive: true, force: true }) };
}

async function load(dataDir, file) {
    const full = path.join(dataDir, file);
    if (!fs.existsSync(full)) fail(`the data lacks ${file}`);
    return (await import(pathToFileURL(full).href)).default;
}

function folders(dataDir, property) {
    const dir = path.join(dataDir, property);
    if (!fs.existsSync(dir)) fail(`the data lacks the folder ${property}`);
    return fs.readdirSync(dir, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name).sort();
}

// The package writes names with underscores and its own letter case
// ("Greek_And_Coptic", "Phags_Pa"); compare without separators or case.
function nameKey(name) {
    return name.replace(/[ _-]/g, '').toLowerCase();
}

// Pairs every listed name with exactly one folder of the package, and every
// folder (except those in `unlisted`) with a listed name.
function matchNames(kind, listed, available, unlisted = []) {
    const byKey = new Map();
    for (const folder of available) {
        const key = nameKey(folder);
        if (byKey.has(key)) fail(`${kind} folders ${byKey.get(key)} and ${folder} collide`);
        byKey.set(key, folder);
    }
    const used = new Set();
    const result = listed.map((name) => {
        const folder = byKey.get(nameKey(kind === 'block' ? name.slice(2) : name));
        if (folder === undefined) fail(`the data has no ${kind} for the listed name ${name}`);
        if (used.has(folder)) fail(`${kind} folder ${folder} matches two listed names`);
        used.add(folder);
        return folder;
    });
    const left = available.filter((f) => !used.has(f) && !unlisted.includes(f));
    if (left.length > 0) fail(`${kind}s of the data with no listed name: ${left.join(', ')}`);
    return result;
}

async function readData(dataDir) {
    // One category per code point, from the subcategory folders.
    const category = new Int32Array(0x110000);
    for (const [folder, [name, mask]] of Object.entries(CATEGORIES)) {
        for (const r of await load(dataDir, `General_Category/${folder}/ranges.mjs`)) {
            for (let cp = r.begin; cp < r.end; ++cp) {
                if (category[cp] !== 0) fail(`U+${hex(cp)} is both ${MASK_NAME.get(category[cp])} and ${name}`);
                category[cp] = mask;
            }
        }
    }
    const gap = category.indexOf(0);
    if (gap >= 0) fail(`U+${hex(gap)} has no general category`);

    const lower = await load(dataDir, 'Simple_Case_Mapping/Lowercase/code-points.mjs');
    for (const [from, to] of lower) {
        if (!Number.isInteger(from) || !Number.isInteger(to) || to === from || to <= 0 || to > 0x10FFFF) {
            fail(`unexpected lower-case mapping ${from} -> ${to}`);
        }
        if (category[from] === CN) fail(`unassigned U+${hex(from)} has a lower-case mapping`);
        // Folding is then the same whether done once or twice, so the code
        // points of one folding are the folded one and those that map to it.
        if (lower.has(to)) fail(`U+${hex(from)} maps to U+${hex(to)}, which has a lower-case mapping of its own`);
    }

    const blockFolders = matchNames('block', BLOCK_NAMES, folders(dataDir, 'Block'));
    const blocks = [];
    for (let i = 0; i < BLOCK_NAMES.length; ++i) {
        const ranges = await load(dataDir, `Block/${blockFolders[i]}/ranges.mjs`);
        if (ranges.length !== 1) fail(`block ${blockFolders[i]} is not one range`);
        blocks.push({ name: BLOCK_NAMES[i], lowest: ranges[0].begin, highest: ranges[0].end - 1 });
    }

    const scriptFolders = matchNames('script', SCRIPT_NAMES, folders(dataDir, 'Script'), ['Unknown']);
    const scripts = [];
    for (let i = 0; i < SCRIPT_NAMES.length; ++i) {
        const ranges = await load(dataDir, `Script/${scriptFolders[i]}/ranges.mjs`);
        scripts.push({ name: SCRIPT_NAMES[i], pairs: scriptPairs(ranges, category) });
    }
    return { category, lower, blocks, scripts };
}

// The script data lists a script as runs of consecutive code points that share
// a general category, the cased letters (Lu, Ll, Lt) together as one.
function scriptPairs(ranges, category) {
    const group = (cp) => ((category[cp] & CASED_LETTER) === category[cp] ? CASED_LETTER : category[cp]);
    const pairs = [];
    for (const r of [...ranges].sort((a, b) => a.begin - b.begin)) {
        for (let cp = r.begin; cp < r.end; ++cp) {
            const last = pairs[pairs.length - 1];
            if (last && last[1] === cp - 1 && group(last[1]) === group(cp)) last[1] = cp;
            else pairs.push([cp, cp]);
        }
    }
    return pairs;
}

function inRanges(cp) {
    return RANGES.some(([first, last]) => cp >= first && cp <= last);
}

function buildTables({ category, lower, blocks, scripts }) {
    for (const [first, last, mask] of RANGES) {
        for (let cp = first; cp <= last; ++cp) {
            if (category[cp] !== mask) fail(`U+${hex(cp)} in the range ${hex(first)}-${hex(last)} is not ${MASK_NAME.get(mask)}`);
            if (lower.has(cp)) fail(`U+${hex(cp)} in a range has a lower-case mapping`);
        }
    }

    const records = [];
    for (let cp = 0; cp < 0x110000; ++cp) {
        if (category[cp] !== CN && !inRanges(cp)) records.push([cp, category[cp], lower.get(cp) ?? 0]);
    }
    expect('character records', records.length, EXPECTED_CHAR_RECORDS);
    expect('last character record', records[records.length - 1][0], EXPECTED_LAST_RECORD);

    expect('blocks', blocks.length, BLOCK_NAMES.length);
    expect('blocks', blocks.length, 171);
    for (let i = 1; i < blocks.length; ++i) {
        if (blocks[i].lowest <= blocks[i - 1].highest) fail(`block ${blocks[i].name} does not follow ${blocks[i - 1].name}`);
    }
    const first = blocks[0], last = blocks[blocks.length - 1];
    expect('first block', `${first.name} ${hex(first.lowest)}-${hex(first.highest)}`, 'InBasicLatin 0x0000-0x007F');
    expect('last block', `${last.name} ${hex(last.lowest)}-${hex(last.highest)}`,
           'InSupplementaryPrivateUseAreaB 0x100000-0x10FFFF');

    expect('scripts', scripts.length, 77);
    for (const [name, count] of Object.entries(EXPECTED_SCRIPT_PAIRS)) {
        expect(`pairs of ${name}`, scripts.find((s) => s.name === name).pairs.length, count);
    }
    for (const s of scripts) if (s.pairs.length === 0) fail(`script ${s.name} has no code points`);
    return { records, blocks, scripts, partners: casePartners(lower) };
}

// The lower-case mapping read backwards: {folded, code point} for every code
// point that maps to another, in the order of the folded value. The character
// table gives a letter's folding; this gives the letters of a folding, which
// a lower-case letter's record cannot (it maps nowhere).
function casePartners(lower) {
    const partners = [...lower].map(([from, to]) => [to, from]).sort((x, y) => x[0] - y[0] || x[1] - y[1]);
    expect('case partners', partners.length, EXPECTED_CASE_PARTNERS);
    let largest = 0;
    for (let i = 0; i < partners.length;) {
        let j = i;
        while (j < partners.length && partners[j][0] === partners[i][0]) ++j;
        largest = Math.max(largest, j - i + 1);
        i = j;
    }
    expect('code points of the largest folding', largest, EXPECTED_LARGEST_FOLDING);
    return partners;
}

function render({ records, blocks, scripts, partners }) {
    const out = [];
    out.push('// Generated by tools/gen_unicode_tables.mjs from the Unicode 5.1 character data');
    out.push(`// (npm package ${PACKAGE} ${PACKAGE_VERSION}). Do not edit; regenerate instead.`);
    out.push('#include "unicode_tables.h"');
    out.push('');
    out.push('namespace zorch::regexp {');
    out.push('');
    out.push('// {code point, category, simple lower-case mapping or 0}');
    out.push('const CharRecord kCharTable[kCharRecordCount] = {');
    for (let i = 0; i < records.length; i += 4) {
        const row = records.slice(i, i + 4).map(([cp, cat, low]) => `{${hex(cp)}, ${hex(cat)}, ${hex(low)}}`);
        out.push('    ' + row.join(', ') + ',');
    }
    out.push('};');
    out.push('');
    out.push('// {folded, code point}: the code points whose lower-case mapping is another');
    out.push('const CasePartner kCasePartners[kCasePartnerCount] = {');
    for (let i = 0; i < partners.length; i += 6) {
        out.push('    ' + partners.slice(i, i + 6).map(([to, from]) => `{${hex(to)}, ${hex(from)}}`).join(', ') + ',');
    }
    out.push('};');
    out.push('');
    out.push('const CategoryRange kCategoryRanges[kCategoryRangeCount] = {');
    for (const [first, last, mask] of RANGES) out.push(`    {${hex(first)}, ${hex(last)}, ${MASK_NAME.get(mask)}},`);
    out.push('};');
    out.push('');

    const offsets = new Map();
    let pool = 0;
    const poolLines = [];
    for (const name of [...blocks.map((b) => b.name), ...scripts.map((s) => s.name)]) {
        offsets.set(name, pool);
        pool += name.length + 1;
        poolLines.push(`    "${name}\\0"`);
    }
    out.push(`const char kUnicodeNames[${pool + 1}] =`);
    out.push(poolLines.join('\n') + ';');
    out.push('');
    out.push('const BlockEntry kBlockTable[kBlockCount] = {');
    for (const b of blocks) out.push(`    {${offsets.get(b.name)}, ${hex(b.lowest)}, ${hex(b.highest)}},  // ${b.name}`);
    out.push('};');
    out.push('');
    out.push('const ScriptEntry kScriptTable[kScriptCount] = {');
    let firstPair = 0;
    for (const s of scripts) {
        out.push(`    {${offsets.get(s.name)}, ${firstPair}, ${s.pairs.length}},  // ${s.name}`);
        firstPair += s.pairs.length;
    }
    out.push('};');
    out.push('');
    out.push(`const CodePointPair kScriptPairs[${firstPair}] = {`);
    for (const s of scripts) {
        out.push(`    // ${s.name}`);
        for (let i = 0; i < s.pairs.length; i += 6) {
            out.push('    ' + s.pairs.slice(i, i + 6).map(([lo, hi]) => `{${hex(lo)}, ${hex(hi)}}`).join(', ') + ',');
        }
    }
    out.push('};');
    out.push('');
    out.push('}  // namespace zorch::regexp');
    out.push('');
    return out.join('\n');
}

async function main() {
    const args = parseArgs(process.argv.slice(2));
    const installed = args.data ? { dir: args.data, cleanup: () => {} } : installPackage();
    let tables;
    try {
        tables = buildTables(await readData(installed.dir));
    } finally {
        installed.cleanup();
    }
    const text = render(tables);

    const pairCount = tables.scripts.reduce((n, s) => n + s.pairs.length, 0);
    console.log(`character records: ${tables.records.length}, last U+${hex(tables.records.at(-1)[0]).slice(2)}`);
    console.log(`case partners: ${tables.partners.length}`);
    console.log(`category ranges: ${RANGES.length}`);
    console.log(`blocks: ${tables.blocks.length} (${tables.blocks[0].name} .. ${tables.blocks.at(-1).name})`);
    console.log(`scripts: ${tables.scripts.length}, pairs: ${pairCount} (` +
                Object.keys(EXPECTED_SCRIPT_PAIRS).map((n) => `${n} ${tables.scripts.find((s) => s.name === n).pairs.length}`).join(', ') + ')');

    if (args.check) {
        const committed = fs.existsSync(args.out) ? fs.readFileSync(args.out, 'utf8') : '';
        if (committed !== text) fail(`${path.relative(repoRoot, args.out)} differs from what the data gives; regenerate it`);
        console.log(`${path.relative(repoRoot, args.out)} is up to date`);
    } else {
        fs.writeFileSync(args.out, text);
        console.log(`wrote ${path.relative(repoRoot, args.out)} (${text.length} bytes)`);
    }
}

try {
    await main();
} catch (error) {
    console.error(`gen_unicode_tables: ${error instanceof DataError ? error.message : error.stack}`);
    process.exit(1);
}
