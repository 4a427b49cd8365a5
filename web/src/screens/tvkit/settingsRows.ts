// The rows of the remote settings screen, section by section: each a label,
// the current value's text and either choices or an action.
import { api, errorText, isAndroid, type Playlist, type Settings } from '../../api';
import { LANGUAGES, translate, translateWith } from '../../i18n';
import { store } from '../../store/store';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { THEMES } from '../settings/AppearancePage';
import { prefOf, withPref } from '../settings/playlist/workingCopy';

export interface Choice {
  value: string;
  label: string;
}

export interface SettingRow {
  id: string;
  label: string;
  value?: string;
  choices?: Choice[];
  current?: string;
  pick?: (value: string) => void;
  run?: () => void;
  input?: { value: string; placeholder: string; save: (text: string) => void };
}

export interface SettingSection {
  id: string;
  title: string;
  rows: SettingRow[];
}

export const EPG_INTERVALS = [6, 12, 24, 48];

export function nextEpgInterval(hours: number): number {
  const at = EPG_INTERVALS.indexOf(hours);
  return EPG_INTERVALS[(at < 0 ? EPG_INTERVALS.indexOf(24) : at + 1) % EPG_INTERVALS.length];
}

export function isWebAddress(text: string): boolean {
  try {
    const u = new URL(text.trim());
    return (u.protocol === 'http:' || u.protocol === 'https:') && !!u.hostname;
  } catch {
    return false;
  }
}

const toast = (title: string, message: string, kind: 'error' | 'success' | 'info') => store.getState().toast(title, message, kind);
const set = (change: Partial<Settings>) => void store.getState().setSettings(change);
const yesNo = (on: boolean) => (on ? translate('Activé') : translate('Désactivé'));
const choice = (value: string, label: string): Choice => ({ value, label });

async function savePlaylist(p: Playlist, then?: () => Promise<unknown>) {
  try {
    await api.updatePlaylist(p);
    await store.getState().reloadPlaylists();
    await then?.();
  } catch (e) {
    toast(p.name, errorText(e), 'error');
  }
}

export interface RowActions {
  openAllSettings: () => void;
  openHide: () => void;
  openParental: () => void;
  openProfiles: () => void;
  copyDiagnostics: () => void;
  sendSupportReport: () => void;
  checkUpdate: () => void;
  installUpdate: () => void;
  toggleDebug: (() => void) | null;
}

export function buildSections(settings: Settings, playlists: Playlist[], playlistId: string | null, about: { version: string; tmdb: string; update: string | null }, act: RowActions): SettingSection[] {
  const current = playlists.find((p) => p.id === playlistId) ?? null;
  const subs = (settings.subtitles ?? {}) as Record<string, unknown>;
  const setSubs = (change: Record<string, unknown>) => set({ subtitles: { ...subs, ...change } });
  const st = store.getState();

  const playlistRows: SettingRow[] = [
    ...playlists.map<SettingRow>((p) => ({
      id: `use:${p.id}`,
      label: p.name,
      value: p.id === playlistId ? translate('Liste active') : '',
      run: () => {
        st.selectPlaylist(p.id);
        void api.refreshPlaylist(p.id).then(
          () => toast(translate('Actualisation lancée'), p.name, 'success'),
          (e) => toast(p.name, errorText(e), 'error'),
        );
      },
    })),
    ...playlists.map<SettingRow>((p) => ({
      id: `edit:${p.id}`,
      label: translateWith('Modifier « {name} »', { name: p.name }),
      run: () => {
        st.setAddPlaylistEdit(p);
        st.setAddPlaylistOpen(true);
      },
    })),
    { id: 'add', label: translate('Ajouter une liste de lecture'), run: () => st.setAddPlaylistOpen(true) },
  ];
  if (playlists.length > 1) {
    playlistRows.push({
      id: 'switch',
      label: translate('Changer de liste active'),
      value: current?.name ?? '',
      current: playlistId ?? '',
      choices: playlists.map((p) => choice(p.id, p.name)),
      pick: (id) => st.selectPlaylist(id),
    });
  }

  const startup = [choice('always', translate('À chaque lancement')), choice('daily', translate('Une fois par jour')), choice('2days', translate('Tous les 2 jours'))];
  const interval = Number(settings.epgUpdateIntervalHours) || 24;
  const epgRows: SettingRow[] = [
    { id: 'startupRefresh', label: translate('Mise à jour au lancement'), current: settings.startupRefresh, value: startup.find((c) => c.value === settings.startupRefresh)?.label, choices: startup, pick: (v) => set({ startupRefresh: v }) },
    {
      id: 'epgInterval',
      label: translate('Fréquence de mise à jour du guide'),
      value: translateWith('Toutes les {n} h', { n: interval }),
      run: () => set({ epgUpdateIntervalHours: nextEpgInterval(interval) }),
    },
  ];
  if (current) {
    epgRows.push({
      id: 'refreshEpg',
      label: translate('Mettre à jour le guide TV maintenant'),
      run: () =>
        void api.refreshEpg(current.id).then(
          () => toast(translate('Mise à jour du guide TV…'), current.name, 'success'),
          (e) => toast(translate('Guide TV'), errorText(e), 'error'),
        ),
    });
    epgRows.push({
      id: 'epgUrl',
      label: translate('Source EPG externe (XMLTV)'),
      input: {
        value: current.epgUrl ?? '',
        placeholder: 'https://…/guide.xml',
        save: (text) => {
          const url = text.trim();
          if (url && !isWebAddress(url)) {
            toast(translate('Source EPG externe (XMLTV)'), translate('Adresse HTTP ou HTTPS attendue.'), 'error');
            return;
          }
          void savePlaylist({ ...current, epgUrl: url || null }, () => api.refreshEpg(current.id));
        },
      },
    });
    if (current.kind !== 'm3u') {
      const on = prefOf(current, 'providerEpgEnabled') !== false;
      epgRows.push({ id: 'providerEpg', label: translate('Guide du fournisseur'), value: yesNo(on), run: () => void savePlaylist(withPref(current, 'providerEpgEnabled', !on)) });
    }
  }

  const themes = THEMES.map((t) => choice(t.value, t.value === 'sunset' ? translate('Coucher de soleil') : translate(t.name)));
  const displayRows: SettingRow[] = [
    { id: 'language', label: translate('Langue'), current: settings.language, value: LANGUAGES.find((l) => l.code === settings.language)?.label ?? 'Français', choices: LANGUAGES.map((l) => choice(l.code, l.label)), pick: (v) => set({ language: v }) },
    { id: 'mode-box', label: translate('Mode Box'), value: settings.uiMode === 'box' ? '✓' : '', run: () => set({ uiMode: 'box' }) },
    { id: 'mode-tv', label: translate('Mode Télévision'), value: settings.uiMode !== 'box' && settings.uiMode !== 'mobile' ? '✓' : '', run: () => set({ uiMode: 'tv' }) },
    { id: 'mode-mobile', label: translate('Mode Mobile'), value: settings.uiMode === 'mobile' ? '✓' : '', run: () => set({ uiMode: 'mobile' }) },
    { id: 'theme', label: translate('Thème'), current: settings.theme, value: themes.find((t) => t.value === settings.theme)?.label, choices: themes, pick: (v) => set({ theme: v }) },
    {
      id: 'timeFormat',
      label: translate("Format de l'heure"),
      current: settings.timeFormat,
      value: settings.timeFormat === '12' ? translate('12 heures (2:05 PM)') : translate('24 heures (14:05)'),
      choices: [choice('24', translate('24 heures (14:05)')), choice('12', translate('12 heures (2:05 PM)'))],
      pick: (v) => set({ timeFormat: v }),
    },
    {
      id: 'categoryLayout',
      label: translate('Disposition des catégories'),
      current: settings.categoryLayout,
      value: settings.categoryLayout === 'grid' ? translate('Grille') : translate('Liste'),
      choices: [choice('list', translate('Liste')), choice('grid', translate('Grille'))],
      pick: (v) => set({ categoryLayout: v }),
    },
    {
      id: 'liveSort',
      label: translate('Tri des chaînes'),
      current: settings.liveSort || 'default',
      value: { name_asc: translate('Nom A → Z'), name_desc: translate('Nom Z → A') }[settings.liveSort as 'name_asc'] ?? translate('Ordre de la liste'),
      choices: [choice('default', translate('Ordre de la liste')), choice('name_asc', translate('Nom A → Z')), choice('name_desc', translate('Nom Z → A'))],
      pick: (v) => set({ liveSort: v }),
    },
    { id: 'hide', label: translate('Masquer des catégories (direct, VOD, séries)'), run: act.openHide },
  ];

  const playbackRows: SettingRow[] = [];
  if (isAndroid()) {
    const players = [choice('', translate('Lecteur intégré')), choice('vlc', 'VLC'), choice('mx', 'MX Player')];
    const cur = String(settings.androidExternalPlayer ?? '');
    playbackRows.push({ id: 'externalPlayer', label: translate('Lecteur vidéo'), current: cur, value: players.find((p) => p.value === cur)?.label, choices: players, pick: (v) => set({ androidExternalPlayer: v }) });
  }
  const size = Number(subs.sizePercent) || 100;
  const colours = [choice('#FFFFFF', translate('Blanc')), choice('#FFE14D', translate('Jaune')), choice('#7CFF8A', translate('Vert')), choice('#7FE7FF', translate('Cyan'))];
  playbackRows.push(
    { id: 'subSize', label: translate('Taille des sous-titres'), current: String(size), value: `${size} %`, choices: [75, 100, 125, 150, 200].map((n) => choice(String(n), `${n} %`)), pick: (v) => setSubs({ sizePercent: Number(v) }) },
    { id: 'subColor', label: translate('Couleur des sous-titres'), current: String(subs.color ?? '#FFFFFF'), value: colours.find((c) => c.value === subs.color)?.label ?? translate('Blanc'), choices: colours, pick: (v) => setSubs({ color: v }) },
    { id: 'subBackground', label: translate('Fond des sous-titres'), value: yesNo(Boolean(subs.background)), run: () => setSubs({ background: !subs.background }) },
  );
  if (current?.kind === 'xtream') {
    const fmt = String(prefOf(current, 'xtreamLiveFormat') || 'ts');
    playbackRows.push({ id: 'liveFormat', label: translate('Format des chaînes en direct'), current: fmt, value: fmt, choices: [choice('ts', 'ts'), choice('m3u8', 'm3u8')], pick: (v) => void savePlaylist(withPref(current, 'xtreamLiveFormat', v)) });
  }
  playbackRows.push(
    { id: 'resumeLast', label: translate('Reprendre la dernière chaîne au démarrage'), value: yesNo(settings.resumeLastChannel), run: () => set({ resumeLastChannel: !settings.resumeLastChannel }) },
    { id: 'autoResume', label: translate('Reprendre les films et séries où ils ont été arrêtés'), value: yesNo(settings.autoResumeVod), run: () => set({ autoResumeVod: !settings.autoResumeVod }) },
  );

  const clear = (kind: 'live' | 'movie' | 'episode', label: string): SettingRow => ({
    id: `clear:${kind}`,
    label,
    run: () =>
      void api.clearHistory(kind).then(
        () => {
          emitPageEvent(PAGE_EVENTS.favorites);
          toast(translate('Historique effacé'), '', 'success');
        },
        (e) => toast(label, errorText(e), 'error'),
      ),
  });
  const historyRows: SettingRow[] = [
    { id: 'profiles', label: translate('Profils'), run: act.openProfiles },
    clear('live', translate("Effacer l'historique des chaînes")),
    clear('movie', translate("Effacer l'historique des films")),
    clear('episode', translate("Effacer l'historique des séries")),
    { id: 'parental', label: translate('Contrôle parental'), run: act.openParental },
  ];

  const aboutRows: SettingRow[] = [
    { id: 'version', label: translate('Version'), value: about.version },
    { id: 'update', label: translate('Rechercher une mise à jour'), value: about.update ?? '', run: act.checkUpdate },
  ];
  if (about.update) aboutRows.push({ id: 'install', label: translateWith('Installer la version {version}', { version: about.update }), run: act.installUpdate });
  aboutRows.push({ id: 'tmdb', label: 'TMDB', value: about.tmdb });

  const advancedRows: SettingRow[] = [
    { id: 'all', label: translate('Ouvrir tous les réglages'), run: act.openAllSettings },
    { id: 'diagnostics', label: translate('Rapport de diagnostic'), run: act.copyDiagnostics },
    { id: 'support', label: translate('Envoyer un rapport au support'), run: act.sendSupportReport },
    { id: 'errorReports', label: translate("Rapports d'erreur automatiques"), value: yesNo(settings.errorReports), run: () => set({ errorReports: !settings.errorReports }) },
  ];
  if (act.toggleDebug) advancedRows.push({ id: 'debug', label: translate("Journal technique à l'écran"), run: act.toggleDebug });

  return [
    { id: 'playlists', title: translate('Listes de lecture'), rows: playlistRows },
    { id: 'epg', title: translate('Guide TV (EPG)'), rows: epgRows },
    { id: 'display', title: translate('Affichage'), rows: displayRows },
    { id: 'playback', title: translate('Lecture'), rows: playbackRows },
    { id: 'history', title: translate('Historique et contrôle'), rows: historyRows },
    { id: 'about', title: translate('À propos'), rows: aboutRows },
    { id: 'advanced', title: translate('Réglages avancés'), rows: advancedRows },
  ];
}
