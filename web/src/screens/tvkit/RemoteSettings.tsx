// The settings screen of the television and set-top-box layouts: sections
// on the left, their rows on the right; a row with choices opens a list.
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { reportUiError } from '../../reports/reportUiError';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { installAppUpdate, updateCheck } from '../../update/update';
import { buildSections, type SettingRow } from './settingsRows';

declare global {
  interface Window {
    __orvaneDebug?: { toggle?: () => void };
  }
}

type Zone = 'sections' | 'rows' | 'choices';

// The TMDB check of the about section: a search, then the details.
export async function tmdbCheck(): Promise<string> {
  try {
    const found = (await api.tmdbSearch('movie', 'The Matrix', '1999')) as { results?: unknown[] } | unknown[] | null;
    const results = Array.isArray(found) ? found : (found?.results ?? []);
    if (!Array.isArray(results) || results.length === 0) return translate('Réponse vide');
    const details = (await api.tmdbDetails('movie', '603')) as { videos?: { results?: Array<{ site?: unknown }> } } | null;
    const n = (details?.videos?.results ?? []).filter((v) => v?.site === 'YouTube').length;
    return translateWith('OK · {n} vidéo(s) YouTube', { n });
  } catch (e) {
    return translateWith('Erreur : {error}', { error: errorText(e) });
  }
}

export async function sendSupportReport(): Promise<void> {
  const details = await api.diagnosticsReport().catch(() => '');
  const sent = await reportUiError('manual', "Rapport envoyé par l'utilisateur", details).catch(() => false);
  store.getState().toast(sent ? translate('Rapport envoyé') : translate('Rapport non envoyé'), '', sent ? 'success' : 'error');
}

async function copyDiagnostics(): Promise<void> {
  try {
    const text = await api.diagnosticsReport();
    await navigator.clipboard.writeText(text);
    store.getState().toast(translate('Rapport de diagnostic'), translate('Copié dans le presse-papiers.'), 'success');
  } catch {
    store.getState().toast(translate('Rapport de diagnostic'), translate('Copie impossible sur cet appareil. Utilisez « Envoyer un rapport au support ».'), 'error');
  }
}

export interface RemoteSettingsProps {
  onHide: () => void;
  onParental: () => void;
  onBack: () => void;
  initialSection?: string;
  // "tiles": the touch layout's look, sections and rows as tiles on one scrolling page
  look?: 'columns' | 'tiles';
}

export function RemoteSettings({ onHide, onParental, onBack, initialSection, look = 'columns' }: RemoteSettingsProps) {
  useLanguage();
  const s = useAppStoreShallow((st) => ({ settings: st.settings, playlists: st.playlists, playlistId: st.playlistId, update: st.update }));
  const [version, setVersion] = useState('');
  const [tmdb, setTmdb] = useState('…');
  const [section, setSection] = useState(0);
  const [row, setRow] = useState(0);
  const [zone, setZone] = useState<Zone>('sections');
  const [choiceAt, setChoiceAt] = useState(0);
  const [editing, setEditing] = useState<string | null>(null);
  const ref = useRef<HTMLElement>(null);

  useEffect(() => {
    void api.appInfo().then((i) => setVersion(i.version), () => {});
  }, []);

  const sections = s.settings
    ? buildSections(s.settings, s.playlists, s.playlistId, { version, tmdb, update: s.update?.version ?? null }, {
        openAllSettings: () => store.getState().openSettings('general'),
        openHide: onHide,
        openParental: onParental,
        openProfiles: () => store.getState().openProfiles(),
        copyDiagnostics: () => void copyDiagnostics(),
        sendSupportReport: () => void sendSupportReport(),
        checkUpdate: () => void updateCheck(true),
        installUpdate: () => void installAppUpdate(),
        toggleDebug: typeof window.__orvaneDebug?.toggle === 'function' ? () => window.__orvaneDebug?.toggle?.() : null,
      })
    : [];
  const current = sections[section];
  const rows = current?.rows ?? [];
  const focusedRow: SettingRow | undefined = rows[row];

  useEffect(() => {
    if (!initialSection) return;
    const at = sections.findIndex((x) => x.id === initialSection);
    if (at >= 0) setSection(at);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initialSection]);

  // The TMDB check runs each time the about section opens.
  useEffect(() => {
    if (current?.id !== 'about') return;
    setTmdb('…');
    void tmdbCheck().then(setTmdb);
  }, [current?.id]);

  // The focus follows the zone, for the screen reader and the look.
  useEffect(() => {
    const root = ref.current;
    if (!root || editing) return;
    const el =
      zone === 'sections'
        ? root.querySelector<HTMLElement>(`[data-section="${section}"]`)
        : zone === 'rows'
          ? root.querySelector<HTMLElement>(`[data-row="${row}"]`)
          : root.querySelector<HTMLElement>(`[data-choice="${choiceAt}"]`);
    el?.focus({ preventScroll: true });
    el?.scrollIntoView?.({ block: 'nearest' });
  }, [zone, section, row, choiceAt, editing, sections.length]);

  const enterRow = (r: SettingRow | undefined) => {
    if (!r) return;
    if (r.input) {
      setEditing(r.id);
      return;
    }
    if (r.choices) {
      setChoiceAt(Math.max(0, r.choices.findIndex((c) => c.value === r.current)));
      setZone('choices');
      return;
    }
    r.run?.();
  };

  useKeyHandler((key) => {
    if (!ref.current?.contains(document.activeElement)) return false;
    if (editing) return key === 'Back' ? (setEditing(null), true) : false;
    if (zone === 'choices') {
      const choices = focusedRow?.choices ?? [];
      if (key === 'ArrowUp') setChoiceAt((i) => Math.max(0, i - 1));
      else if (key === 'ArrowDown') setChoiceAt((i) => Math.min(choices.length - 1, i + 1));
      else if (key === 'Enter') {
        const c = choices[choiceAt];
        if (c) focusedRow?.pick?.(c.value);
        setZone('rows');
      } else if (key === 'Back' || key === 'ArrowLeft') setZone('rows');
      return true;
    }
    if (zone === 'rows') {
      if (key === 'ArrowUp') setRow((i) => Math.max(0, i - 1));
      else if (key === 'ArrowDown') setRow((i) => Math.min(rows.length - 1, i + 1));
      else if (key === 'Enter' || key === 'ArrowRight') enterRow(focusedRow);
      else if (key === 'ArrowLeft' || key === 'Back') setZone('sections');
      else return false;
      return true;
    }
    if (key === 'ArrowUp') {
      if (section === 0) return false; // up to the tab bar
      setSection(section - 1);
      setRow(0);
    } else if (key === 'ArrowDown') {
      setSection(Math.min(sections.length - 1, section + 1));
      setRow(0);
    } else if ((key === 'ArrowRight' || key === 'Enter') && rows.length > 0) setZone('rows');
    else if (key === 'Back') onBack();
    else return false;
    return true;
  });

  return (
    <section className={`remote-settings${look === 'tiles' ? ' tiles' : ''}`} data-screen="remote-settings" ref={ref}>
      <div className="tv-col remote-settings-sections">
        {sections.map((x, i) => (
          <button
            key={x.id}
            type="button"
            data-section={i}
            className={`tv-row${i === section ? ' selected' : ''}`}
            onClick={() => {
              setSection(i);
              setRow(0);
              setZone('rows');
            }}
          >
            {x.title}
          </button>
        ))}
      </div>
      <div className="tv-col remote-settings-rows" data-section-id={current?.id}>
        {rows.map((r, i) => (
          <div key={r.id} className="remote-setting">
            {editing === r.id && r.input ? (
              <form
                className="remote-setting-input"
                onSubmit={(e) => {
                  e.preventDefault();
                  const text = new FormData(e.currentTarget).get('value');
                  r.input?.save(String(text ?? ''));
                  setEditing(null);
                }}
              >
                <label>
                  {r.label}
                  <input name="value" defaultValue={r.input.value} placeholder={r.input.placeholder} autoFocus />
                </label>
                <button type="submit" className="remote-btn primary">
                  {translate('Enregistrer')}
                </button>
              </form>
            ) : (
              <button
                type="button"
                data-row={i}
                data-row-id={r.id}
                className={`tv-row${zone !== 'sections' && i === row ? ' selected' : ''}`}
                onClick={() => {
                  setRow(i);
                  setZone('rows');
                  enterRow(r);
                }}
              >
                <span>{r.label}</span>
                {(r.value || r.input) && <small>{r.value ?? r.input?.value}</small>}
              </button>
            )}
            {zone === 'choices' && i === row && r.choices && (
              <div className="remote-choices" role="listbox" aria-label={r.label}>
                {r.choices.map((c, j) => (
                  <button
                    key={c.value}
                    type="button"
                    role="option"
                    aria-selected={c.value === r.current}
                    data-choice={j}
                    className={`tv-row${c.value === r.current ? ' chosen' : ''}`}
                    onClick={() => {
                      r.pick?.(c.value);
                      setZone('rows');
                    }}
                  >
                    {c.label}
                  </button>
                ))}
              </div>
            )}
          </div>
        ))}
      </div>
    </section>
  );
}
