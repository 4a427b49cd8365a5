// The page "about": version, engines, data folder, updates and error reports.
import { FileText, Info, ShieldAlert } from 'lucide-react';
import { api, errorText, hasNativePlayer, type AppInfo } from '../../api';
import { SettingGroup, SettingRow } from '../../components/controls';
import { store } from '../../store/store';
import { UpdatePanel } from '../../update/UpdatePanel';
import { SwitchSetting } from './fields';
import { useAppInfo } from './useAppInfo';

// "libVLC : OK · ffmpeg : OK" (or "introuvable"), as this installation has them.
export function enginesText(info: AppInfo | null, nativePlayer: boolean): string {
  const state = (ok: boolean) => (ok ? 'OK' : 'introuvable');
  return `libVLC : ${state(nativePlayer)} · ffmpeg : ${info ? state(info.ffmpegAvailable) : '…'}`;
}

export function AboutPage() {
  const info = useAppInfo();
  const open = (path: string) => void api.openPath(path).catch((e) => store.getState().toast('Données', errorText(e), 'error'));
  return (
    <>
      <SettingGroup title="À propos de Orvane Player" icon={<Info size={18} />}>
        <div className="about-head">
          <img src="/logo.png" alt="" width={72} height={72} className="about-logo" />
          <div>
            <div className="about-name">Orvane Player</div>
            <div>
              Developed by <strong>tarnovelt</strong>
            </div>
          </div>
        </div>
        <SettingRow title="Lecteur IPTV pour Linux" description="Cette application ne fournit aucune chaîne ni contenu. Vous utilisez vos propres listes de lecture et sources." />
        <SettingRow title="Version" description="Orvane Player pour Linux · développé par tarnovelt.">
          <span className="settings-tag" data-testid="app-version">
            {info?.version ?? '…'}
          </span>
        </SettingRow>
        <UpdatePanel />
        <SettingRow
          title="Moteurs"
          description={enginesText(info, hasNativePlayer())}
          note={info ? [info.ffmpegPath, info.binDir].filter(Boolean).join(' · ') : undefined}
        />
        <SettingRow title="Données" description={info?.dataDir ?? '…'}>
          <button className="btn" disabled={!info} onClick={() => info && open(info.dataDir)}>
            Ouvrir
          </button>
        </SettingRow>
        <SettingRow
          title="Statistiques d'utilisation"
          description="Orvane Player n'envoie aucune télémétrie, aucune statistique d'utilisation et n'affiche aucune publicité."
        />
        <SwitchSetting
          path="errorReports"
          fallback
          title="Rapports d'erreur automatiques"
          description="En cas de plantage ou d'échec de lecture, un rapport technique est envoyé au serveur Orvane : erreur, version, appareil et derniers logs. Jamais d'identifiant, d'adresse de flux ni de donnée de visionnage."
        />
      </SettingGroup>
      <SettingGroup title="Avertissement" icon={<ShieldAlert size={18} />}>
        <SettingRow
          title="Orvane Player est uniquement un lecteur"
          description="L'application ne fournit, n'héberge, ne vend et ne recommande aucune chaîne, aucun film, aucune série ni aucune liste de lecture. Elle lit exclusivement les sources que vous ajoutez vous-même."
        />
      </SettingGroup>
      <SettingGroup title="Mentions légales" icon={<FileText size={18} />}>
        <SettingRow
          title="Composants tiers"
          description="Lecture vidéo par libVLC et FFmpeg (logiciels libres, licences GPL/LGPL). Les textes de licence sont fournis avec les paquets de ces composants (/usr/share/doc)."
        />
      </SettingGroup>
    </>
  );
}
