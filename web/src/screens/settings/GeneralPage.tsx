// The page "general": start-up and playback, subtitles, network and parental
// control. The search box of the window keeps the sections whose keywords hold
// its text.
import { Globe, Lock, PlayCircle, Subtitles, Volume2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { SettingGroup, SettingRow } from '../../components/controls';
import { useAppStore } from '../../store/hooks';
import { ChoiceSetting, NumberSetting, SettingChoiceField, SettingNumberField, SettingTextField, SwitchSetting, TextSetting } from './fields';
import { ParentalPinRow } from './ParentalPinRow';
import { asBool } from './settingValues';
import { isTvPlatform } from './tabs';
import { saveSetting, useSettingValue } from './useSetting';

interface Section {
  id: string;
  keywords: string;
  show?: (platform: string) => boolean;
  render: () => ReactNode;
}

const PROXY_KINDS = [
  { value: 'socks5', label: 'SOCKS5' },
  { value: 'http', label: 'HTTP' },
];

const HOURS = [2, 3, 4, 6, 8, 10, 12].map((h) => ({ value: String(h), label: `${h} h` }));

const SECTIONS: Section[] = [
  { id: 'playback', keywords: 'démarrage lecture reprise chaîne', render: () => <PlaybackSection /> },
  {
    id: 'tv-audio',
    keywords: 'audio passthrough bitstream surround son ampli dolby home cinéma hdmi',
    show: isTvPlatform,
    render: () => (
      <SettingGroup title="Audio" icon={<Volume2 size={18} />}>
        <SwitchSetting
          path="mpvAudio.passthrough"
          fallback={false}
          title="Passthrough (bitstream AC3/E-AC3/DTS)"
          description="Envoie le son surround compressé tel quel à votre ampli ou barre de son via HDMI, au lieu de le convertir en stéréo. À activer uniquement si votre installation gère le surround ; sinon le son peut disparaître. Prend effet au changement de chaîne."
        />
      </SettingGroup>
    ),
  },
  { id: 'subtitles', keywords: 'sous-titres police taille couleur', render: () => <SubtitlesSection /> },
  { id: 'network', keywords: 'proxy socks5 réseau user agent', render: () => <NetworkSection /> },
  { id: 'parental', keywords: 'contrôle parental pin adulte', render: () => <ParentalSection /> },
];

export function sectionMatches(keywords: string, search: string): boolean {
  const q = search.trim().toLocaleLowerCase();
  return q === '' || keywords.toLocaleLowerCase().includes(q);
}

export function GeneralPage({ search }: { search: string }) {
  const platform = useAppStore((s) => s.platform);
  const shown = SECTIONS.filter((s) => (!s.show || s.show(platform)) && sectionMatches(s.keywords, search));
  return (
    <>
      {shown.map((s) => (
        <div key={s.id} data-section={s.id}>
          {s.render()}
        </div>
      ))}
      {shown.length === 0 && <p className="settings-empty">Aucun réglage ne correspond à la recherche.</p>}
    </>
  );
}

function PlaybackSection() {
  return (
    <SettingGroup title="Démarrage et lecture" icon={<PlayCircle size={18} />}>
      <SwitchSetting path="resumeLastChannel" fallback={false} title="Reprendre la dernière chaîne au démarrage" description="Relance automatiquement la chaîne regardée à la fermeture." />
      <SwitchSetting path="autoResumeVod" fallback title="Reprendre les films et épisodes" description="Propose de reprendre là où vous vous êtes arrêté." />
      <SwitchSetting
        path="minimizeToTray"
        fallback={false}
        title="Réduire dans la zone de notification"
        description="La fermeture de la fenêtre réduit l'application dans la barre d'état système au lieu de la quitter."
      />
      <ChoiceSetting path="epgWindowHours" numeric fallback={3} options={HOURS} title="Fenêtre EPG par défaut" description="Nombre d'heures affichées dans la grille du guide." />
      <NumberSetting path="epgTimeOffsetMinutes" fallback={0} title="Décalage horaire EPG" description="Corrige un guide dont les heures sont décalées (en minutes, négatif accepté)." />
      <NumberSetting path="catchupTimeOffsetMinutes" fallback={0} title="Décalage du rattrapage" description="Décalage appliqué aux horaires de rattrapage (minutes)." />
      <ChoiceSetting
        path="liveDvrMode"
        fallback="short"
        options={[
          { value: 'short', label: 'Court' },
          { value: 'long', label: 'Long' },
          { value: 'off', label: 'Désactivé' },
        ]}
        title="Mode DVR en direct"
        description="« Long » garde un tampon plus grand pour mettre le direct en pause plus longtemps."
      />
    </SettingGroup>
  );
}

function SubtitlesSection() {
  return (
    <SettingGroup title="Sous-titres" icon={<Subtitles size={18} />}>
      <SwitchSetting path="subtitles.autoSelect" fallback={false} title="Sélection automatique" description="Active les sous-titres dès qu'une piste est disponible." />
      <TextSetting path="subtitles.preferredLanguage" title="Langue préférée" description="ex. fre,fr,eng" />
      <TextSetting path="subtitles.font" title="Police" fallback="Arial" />
      <NumberSetting path="subtitles.sizePercent" fallback={100} min={50} max={300} title="Taille (%)" />
      <SubtitleColour />
      <SwitchSetting path="subtitles.shadow" fallback title="Ombre" />
    </SettingGroup>
  );
}

function SubtitleColour() {
  const value = useSettingValue('subtitles.color');
  const colour = typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : '#FFFFFF';
  return (
    <SettingRow title="Couleur">
      <input type="color" className="colour-control" aria-label="Couleur" value={colour.toLowerCase()} onChange={(e) => void saveSetting('subtitles.color', e.target.value.toUpperCase())} />
    </SettingRow>
  );
}

function NetworkSection() {
  const proxyOn = asBool(useSettingValue('proxy.enabled'), false);
  return (
    <SettingGroup title="Réseau" icon={<Globe size={18} />}>
      <SwitchSetting
        path="proxy.enabled"
        fallback={false}
        title="Proxy"
        description="Route les requêtes des listes, de l'EPG et (optionnellement) du lecteur via un proxy SOCKS5 ou HTTP."
      />
      {proxyOn && (
        <>
          <SettingRow title="Type et adresse">
            <SettingChoiceField path="proxy.kind" fallback="socks5" options={PROXY_KINDS} label="Type de proxy" />
            <SettingTextField path="proxy.host" placeholder="hôte" fallback="127.0.0.1" />
            <SettingNumberField path="proxy.port" fallback={1080} min={1} max={65535} label="Port" />
          </SettingRow>
          <SettingRow title="Authentification">
            <SettingTextField path="proxy.username" placeholder="utilisateur" emptyIsNull />
            <SettingTextField path="proxy.password" placeholder="mot de passe" masked emptyIsNull />
          </SettingRow>
          <SwitchSetting path="proxy.applyToPlayer" fallback title="Appliquer au lecteur" description="Les flux vidéo passent aussi par le proxy." />
        </>
      )}
      <TextSetting path="userAgent" fallback="OrvanePlayer/0.2" title="User-Agent global" description="Utilisé pour les listes et l'EPG quand la liste n'en définit pas." />
    </SettingGroup>
  );
}

function ParentalSection() {
  return (
    <SettingGroup title="Contrôle parental" icon={<Lock size={18} />}>
      <SwitchSetting
        path="parental.hideAdult"
        fallback
        title="Masquer le contenu adulte"
        description="Cache les catégories et chaînes détectées comme adultes tant que le PIN n'est pas saisi."
      />
      <ParentalPinRow />
      <SwitchSetting path="parental.lockSettings" fallback={false} title="Verrouiller les paramètres" description="Demande le PIN pour ouvrir les paramètres." />
      <NumberSetting path="parental.lockTimeoutMinutes" fallback={15} min={1} title="Reverrouillage automatique" description="Minutes avant de redemander le PIN." />
    </SettingGroup>
  );
}
